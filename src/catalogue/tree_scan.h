// The scan of a drive's whole directory tree into the ScanList.
#pragma once

#include <cstdint>

#include "state/shared_state.h"

// One level of a path: a backslash and an 8.3 name of at most 12 bytes.
constexpr int kLevelBytes = 1 + 12;
// The longest path a scan can record: the drive, then a level for each
// directory but the root.
constexpr int kMaxPathBytes = 2 + (kMaxDirectories - 1) * kLevelBytes;
// The most bytes the paths of one drive take together: the k-th directory
// found (the root being the 0th) lies at most k levels deep, as its parent
// was found before it. The streams that hold a drive's paths have this size.
constexpr int32_t kMaxPathStreamBytes =
    kMaxDirectories * 2 + kLevelBytes * ((kMaxDirectories - 1) * kMaxDirectories / 2);

struct PathRef {
  int32_t offset;  // byte position in the stream
  int16_t length;  // bytes
};

// Rebuilds the ScanList for the drive (the text's first two characters).
// Does not return when the drive has more than 1024 directories.
void scan_tree(const char* drive);
// Ends the program after its report when a path or a pane line could not
// be stored whole: a list missing one would show and search wrong
// directories.
[[noreturn]] void end_after_write_error();

// The ScanList of the last scan, for the directory lists.
int16_t scan_count();
PathRef scan_path(int index);
