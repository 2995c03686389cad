// The main screen: both panes and their key loop.
#pragma once

// Scans the start drive, builds and draws both panes, runs the key loop
// until Esc.
void run_main_screen();
// The main screen as the program starts: the start drive scanned over the
// empty screen and listed on both sides, both panes drawn.
void start_main_screen();
// The side lists the drive (a drive text, "D:") as after the drive dialog:
// scanned afresh, its marks cleared, its cursor on the root, and the panes
// drawn anew. The other side keeps everything.
void change_side_drive(int side, const char* drive);
