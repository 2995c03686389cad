// Both searches step by step as first written: every candidate pair opened
// and compared from scratch, byte for byte (the sound comparison), and the
// repeated-pair test reading the whole pair table. The program's searches
// must show and record exactly what these do.
#pragma once

void reference_search_cross();
void reference_search_single_dir();

// The activity marks for file n as the step-by-step search draws them:
// the plain marks at 0 and every multiple of twenty, the swapped ones at
// every other multiple of ten, the red ones at kComparingFiles (two files
// being compared); nothing for any other n.
void show_busy_marks(int n);
// Both panes with the directories compared, as each pair of directories
// begins.
void show_compared_dirs(int source_dir, int target_dir);
