// The two directory panes of the main screen and their message lines.
#pragma once

// A pane's window onto its list: kPaneRows directory lines from row
// kPaneFirstRow.
constexpr int kPaneRows = 15;
constexpr int kPaneFirstRow = 4;
// The first of the 34 text columns of each side's pane, on both screens.
constexpr int kPaneColumn[2] = {5, 43};
// pane_message's `which` that blanks the message lines of both sides.
constexpr int kBlankBothSides = 2;

// The side's window of kPaneRows directory lines; only a focused pane shows
// its cursor line and the active colours.
void draw_pane(int side, bool focused);
// A window of `rows` lines of the side's list from the pane's first row,
// around directory d, which sits on its fourth line unless the list's start
// or end is near: where the search is, or where a pair's copy lives. d
// stands out when it is marked; the side's top and cursor stay as they are.
void draw_dir_window(int side, int d, int rows);
// Both panes, the target's first, with the focus where current_side has it.
void draw_both_panes();
// Both pane frames, the focused one active.
void draw_pane_frames();
// The main screen around its lists and over them: both frames, the message
// lines (blanked when asked), the key guide and both panes.
void draw_main_panes(bool blank_messages);
void clear_panes();
void clear_result_panes();
// which a side: the text becomes that side's newest message line (bell);
// which kBlankBothSides: blanks all six message lines, the text unused.
void pane_message(int which, const char* text);
