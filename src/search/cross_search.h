// The search across the marked source and target directories, and the steps
// the single-directory search shares with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "catalogue/dir_lists.h"
#include "platform/machine.h"
#include "search/pair_table.h"

void search_cross();
// Lists the files of directory d of the side into its FileList; returns the
// file count (at most 2046).
int list_directory(int side, int d);
void show_compared_dirs(int source_dir, int target_dir);
// The side's half of it: its pane with directory d as the compared row.
void show_compared_dir(int side, int d);

// Every marked source directory against every marked target directory, s
// outer, both ascending: the pair table, the messages in their order and
// the last screen are those of comparing them pair by pair and file by
// file. single: a file is never compared with itself by its path, and each
// group of identical files is recorded once, its first member with each of
// the others.
void search_marked_directories(bool single);

// Read-only, hidden and system files; never directories or the volume label.
constexpr uint8_t kFileSearchAttr = 7;

// The files of a directory in the order of the directory search: take is
// called with the first 2046 of them; the search is always run to its end,
// and `found` (when given) is how many it found. Returns how many were
// taken.
template <class Take>
int each_listed_file(const char* dir_path, Take take, int* found = nullptr) {
  char pattern[kDirPathBytes + 4];
  size_t length = strnlen(dir_path, kDirPathBytes - 1);
  memcpy(pattern, dir_path, length);
  memcpy(pattern + length, "\\*.*", 5);
  dos::FindData entry;
  if (found) *found = 0;
  if (dos::find_first(pattern, kFileSearchAttr, entry) != 0) return 0;
  int count = 0;
  int all = 0;
  do {
    if (count < kMaxFilesPerDirectory) take(entry, count++);
    ++all;
  } while (dos::find_next(entry) == 0);
  if (found) *found = all;
  return count;
}

// The NameField of a directory entry: its name blank-filled to 12 bytes.
void make_name_field(const dos::FindData& entry, char field[kNameFieldBytes]);
