// What one search learns about the files it compares, so that each file is
// opened, identified and read as few times as the answers allow: whether it
// opens, its host identity, digests of its contents, and which files are
// proven identical byte for byte. A digest only ever tells files apart;
// "identical" is always the outcome of comparing bytes, directly or through
// a chain of such comparisons. Everything is forgotten when a search starts,
// so that a re-search sees the files as they are then.
#pragma once

enum class Verdict {
  kOpenFailed,    // either file does not open
  kSameFile,      // one host file reached twice (same device and inode)
  kDifferent,     // any difference, a failed or short read, no identity
  kIdentical,     // two different files, equal byte for byte
  kNeedsReading,  // only reading both at length can tell
};

void forget_files();

// The file a full DOS path names (directory path, backslash, NameField).
int known_file(const char* path);

// Candidates a (source) and b (target), opened and identified the first time
// they are met, the source first as the search opens them. Decided from what
// is known, or from what the opening learns; kNeedsReading when that is not
// enough.
Verdict settle(int a, int b);

// Decides candidates that settle() left to reading: kDifferent or
// kIdentical.
Verdict compare_by_reading(int a, int b);

// Whole, readable files are settled by their class alone: two such files
// are identical when their classes are equal and different otherwise. The
// class of such a file (opened as a source the first time it is met), or -1
// for any other file.
int settled_class(int f);
// The same, for a file only when it has been opened already.
int settled_class_if_known(int f);
// Grows whenever a file stops being settled by its class; classes stay.
int unsettled_count();
