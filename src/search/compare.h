// Byte-for-byte comparison of two files' contents, shared by the searches
// and by the deletion's last check.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Sameness {
  kIdentical,   // two different files, both read to their end, equal throughout
  kDifferent,   // any difference, a failed read or a short read
  kSameFile,    // both paths name one host file (same device and inode)
  kOpenFailed,  // either file does not open
};

// Reads until n bytes are in or the file ends, so that a read that brings
// fewer bytes than asked for is not taken for a difference. The byte count,
// or -1 when a read fails.
long read_fully(int handle, uint8_t* into, size_t n);

// Two files open for reading, read from where they stand to their end: true
// only when every read succeeds, both give the same number of bytes at each
// step and all bytes agree.
bool files_identical(int source_handle, int target_handle);

// Opens both files by DOS path and compares them.
Sameness compare_paths(const char* path_a, const char* path_b);
