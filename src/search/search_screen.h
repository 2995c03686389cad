// What the screen shows while a search runs. The search works in whatever
// order costs least and shows only the moments that matter (a message, a
// long comparison, the end); each is a moment of the search in its plain
// order, directory pair by directory pair and file by file: the windows
// around that pair of directories, the marks as they stand then, and the
// messages so far.
//
// A moment no paint could show is not drawn: it and the messages after it
// are held back until a later moment is drawn, and go out with it as one
// write. So every screen the console is left with is one of the moments.
#pragma once

#include "search/activity_marks.h"

// The start: the plain marks, over the main screen.
void begin_search_screen();
// The moment before a message: the windows around source directory s and
// target directory t, and the marks, drawn when a paint may show them.
void show_search_moment(int s, int t, Marks m);
// A moment drawn in any case: before long work, and at the end.
void draw_search_moment(int s, int t, Marks m);

// The side's pane with directory d as the compared row. The user's own
// cursor and top are never touched: the window is worked out here, so the
// next draw_pane shows the user's view again.
void show_compared_dir(int side, int d);
