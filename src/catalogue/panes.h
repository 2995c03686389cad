// The two directory panes of the main screen and their message lines.
#pragma once

// The side's window of 15 directory lines.
void draw_pane(int side);
void clear_panes();
void clear_result_panes();
// which 0 or 1: the text becomes that side's newest message line (bell);
// which 2: blanks all six message lines.
void pane_message(int which, const char* text);
