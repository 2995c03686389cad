// What the screen shows while a search runs. The search works in whatever
// order costs least and shows only the moments that matter (a message, a
// long comparison, the end); each is a moment of the search in its plain
// order, directory pair by directory pair and file by file: the windows
// around that pair of directories, the marks as they stand then, and the
// messages so far.
#pragma once

#include "search/activity_marks.h"

// The start: the plain marks, over the main screen.
void begin_search_screen();
// The windows around source directory s and target directory t, and the
// marks; written as one, so that no paint shows a moment half-way.
void show_search_moment(int s, int t, Marks m);
