// The two activity marks at the inner ends of the pane headers, written in
// as few console writes as the searches can: a directory pair of 2046 + 2046
// same-size files draws them some eight million times.
#pragma once

#include <string>

// The marks of show_busy_marks(n) for every n from first to last, in order
// (file numbers: below 9999).
void show_busy_marks_for(int first, int last);

// A comparison settled without reading files shows the red marks and then
// the plain ones, as any other; such marks are held back and written
// together with the next marks, or before anything else the search writes.
inline int held_comparisons = 0;
inline void hold_settled_comparison() { ++held_comparisons; }
void write_held_marks();

// While into is given, the marks are kept there instead of written: a run
// of them that recurs is then written whole.
void capture_marks(std::string* into);
