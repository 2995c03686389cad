// Each side's own copy of its drive's directories and their pane lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/tree_scan.h"
#include "state/shared_state.h"

constexpr int kDisplayLineBytes = 34;
// Room for any directory path of a list and its NUL; for such a path, a
// backslash and a NameField with its NUL.
constexpr size_t kDirPathBytes = kMaxPathBytes + 1;
constexpr size_t kFilePathBytes = kDirPathBytes + kNameFieldBytes;

// Copies the ScanList into the side's list, clears its marks, fills the depth
// table.
void build_side_list(int side);
// Rewrites the side's pane lines from its list and the depth table.
void build_tree_lines(int side);
// Directory count of the side's list.
int16_t dir_count(int side);
// Path of directory d of the side ("C:" for the root, no trailing backslash),
// NUL-terminated in out; returns its length in bytes.
int read_dir_path(int side, int d, char* out, size_t capacity);
