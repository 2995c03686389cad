// The files of a directory as both searches list them: their order, the
// limit of files a directory gives, and the name field each keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "catalogue/dir_lists.h"
#include "platform/machine.h"
#include "search/pair_table.h"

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
