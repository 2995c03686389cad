// The search across the marked source and target directories, and the steps
// the single-directory search shares with it.
#pragma once

#include <cstdint>

void search_cross();
// Lists the files of directory d of the side into its FileList; returns the
// file count (at most 2046).
int list_directory(int side, int d);
void show_busy_marks(int n);
void show_compared_dirs(int source_dir, int target_dir);
