// The main screen: both panes and their key loop.
#pragma once

// Scans the start drive, builds and draws both panes, runs the key loop
// until Esc.
void run_main_screen();
// Both pane frames, the focused one active.
void draw_pane_frames();
// The whole main screen anew, after the help and after every search.
void redraw_main_screen();
