// Byte-for-byte comparison of two files' contents, shared by the searches
// and by the deletion's last check.
#pragma once

#include <cstddef>
#include <cstdint>

// What is known of two files; a comparison of their bytes gives one of the
// first four, what a search has learnt of them (known_files.h) any.
enum class Sameness {
  kIdentical,     // two different files, both read to their end, equal throughout
  kDifferent,     // any difference, a failed or short read, or no identity
  kSameFile,      // one host file reached twice (same device and inode)
  kOpenFailed,    // either file does not open
  kNeedsReading,  // only reading both at length can tell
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
