// The scan of a drive's whole directory tree into the ScanList.
#pragma once

#include <cstdint>

// The longest path a scan can record: the drive, then 1023 levels of a
// backslash and a 12-byte name.
constexpr int kMaxPathBytes = 2 + 1023 * 13;
// The most bytes the paths of one drive take together: the k-th directory
// found (the root being the 0th) lies at most k levels deep, as its parent
// was found before it. The streams that hold a drive's paths have this size.
constexpr int32_t kMaxPathStreamBytes = 1024 * 2 + 13 * (1023 * 1024 / 2);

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
