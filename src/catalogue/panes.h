// The two directory panes of the main screen and their message lines.
#pragma once

// The side's window of 15 directory lines; only a focused pane shows its
// cursor line and the active colours.
void draw_pane(int side, bool focused);
// Both panes, the target's first, with the focus where current_side has it.
void draw_both_panes();
// Both pane frames, the focused one active.
void draw_pane_frames();
// The main screen around its lists and over them: both frames, the message
// lines (blanked when asked), the key guide and both panes.
void draw_main_panes(bool blank_messages);
void clear_panes();
void clear_result_panes();
// which 0 or 1: the text becomes that side's newest message line (bell);
// which 2: blanks all six message lines.
void pane_message(int which, const char* text);
