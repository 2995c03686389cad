/*
 * Finds identical files the direct way, by comparing each file of a marked source directory with
 * each file of a marked target directory. For one pair of directories at a time, names and sizes
 * go into per-side streams of fixed-width records, which the loops read back by file number. Equal
 * size text makes a candidate, and only candidates are opened and compared; matches go into the
 * shared pair table. The current directory paths and numbers are file-level state, so they must be
 * set before a pair function runs. The two entry points differ only in which pair function they
 * hand to the common directory loop.
 */
#include "search/reference_search.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/dir_lists.h"
#include "catalogue/panes.h"
#include "search/activity_marks.h"
#include "search/compare.h"
#include "search/file_listing.h"
#include "search/pair_table.h"
#include "search/search_screen.h"
#include "state/shared_state.h"

namespace {

// Record n starts at n times the field width in both streams, so name and size of a file are found
// by the same number.
void store_file(int side, int n, const dos::FindData& entry) {
  char field[kNameFieldBytes];
  make_name_field(entry, field);
  stream_seek(file_name_stream[side], n * kNameFieldBytes, 0);
  stream_write(file_name_stream[side], field, kNameFieldBytes);

  // Zero filling leaves NULs after the digits, so a shorter number written over a longer one
  // leaves no old digits behind and the later strcmp sees only the new size.
  char size_text[kSizeTextBytes + 1] = {};
  snprintf(size_text, sizeof size_text, "%llu", static_cast<unsigned long long>(entry.size));
  stream_seek(size_text_stream[side], n * kSizeTextBytes, 0);
  stream_write(size_text_stream[side], size_text, kSizeTextBytes);
}

// Lists the files of directory d of the side into its file name and size
// streams; returns the file count (at most 2046).
int list_directory(int side, int d) {
  char path[kDirPathBytes];
  read_dir_path(side, d, path, kDirPathBytes);
  return each_listed_file(path, [side](const dos::FindData& entry, int n) { store_file(side, n, entry); });
}

char dir_path[2][kDirPathBytes];
char source_path[kFilePathBytes];
char target_path[kFilePathBytes];
int dir_number[2];

void read_size(int side, int n, char out[kSizeTextBytes + 1]) {
  stream_seek(size_text_stream[side], n * kSizeTextBytes, 0);
  stream_read(size_text_stream[side], out, kSizeTextBytes);
  out[kSizeTextBytes] = '\0';
}

// The last byte of the field is overwritten with the terminator, so a name can use at most
// kNameFieldBytes - 1 characters.
void read_name(int side, int n, char out[kNameFieldBytes]) {
  stream_seek(file_name_stream[side], n * kNameFieldBytes, 0);
  stream_read(file_name_stream[side], out, kNameFieldBytes);
  out[kNameFieldBytes - 1] = '\0';
}

void build_paths(int i, int j) {
  char name[kNameFieldBytes];
  read_name(kSource, i, name);
  snprintf(source_path, sizeof source_path, "%s\\%s", dir_path[kSource], name);
  read_name(kTarget, j, name);
  snprintf(target_path, sizeof target_path, "%s\\%s", dir_path[kTarget], name);
}

// The text is cut at 24 characters: a name of up to 8 fits with the whole message, while a
// 12-character name leaves "FILE OPEN E".
void open_error(int side, int n) {
  char name[kNameFieldBytes];
  read_name(side, n, name);
  char text[64];
  snprintf(text, sizeof text, "%-8s FILE OPEN ERROR", name);
  text[24] = '\0';
  pane_message(side, text);
}

// Open, compare and close; the messages and marks of a candidate pair.
bool candidates_identical(int i, int j) {
  build_paths(i, j);
  switch (compare_paths(source_path, target_path)) {
    case Sameness::kOpenFailed:
      open_error(kSource, i);
      open_error(kTarget, j);
      return false;
    case Sameness::kSameFile:
      return false;
    case Sameness::kDifferent:
      show_busy_marks(kComparingFiles);
      show_busy_marks(0);
      return false;
    case Sameness::kIdentical:
      show_busy_marks(kComparingFiles);
      show_busy_marks(0);
      return true;
    case Sameness::kNeedsReading:  // never the outcome of reading both
      break;
  }
  return false;
}

void record(int i, int j) {
  char source_name[kNameFieldBytes];
  char target_name[kNameFieldBytes];
  SizeText size;
  read_name(kSource, i, source_name);
  read_name(kTarget, j, target_name);
  read_size(kSource, i, size.text);
  record_pair(source_name, target_name, size, dir_number[kSource], dir_number[kTarget]);
}

// Looks for the names crosswise, and one hit is enough. With identical A, B and C in one
// directory, (A,B) and (A,C) are recorded; (B,A) is dropped because A is a listed source, and
// (B,C) because B is a listed target.
int already_listed(const char* source_name, const char* target_name) {
  for (int k = 0; k < pairs.count(); ++k) {
    char listed_source[kNameFieldBytes];
    char listed_target[kNameFieldBytes];
    pairs.read_name(kSource, k, listed_source);
    pairs.read_name(kTarget, k, listed_target);
    if (strcmp(target_name, listed_source) == 0 || strcmp(source_name, listed_target) == 0) return 1;
  }
  return 0;
}

void cross_pair(int counts[2]) {
  char source_size[kSizeTextBytes + 1];
  char target_size[kSizeTextBytes + 1];
  for (int i = 0; i < counts[kSource]; ++i) {
    read_size(kSource, i, source_size);
    show_busy_marks(i + 1);
    for (int j = 0; j < counts[kTarget]; ++j) {
      read_size(kTarget, j, target_size);
      show_busy_marks(j + 1);
      if (strcmp(source_size, target_size) != 0) continue;
      // The comparison runs before the table is checked, so a full table stops the recording but
      // not the marks or open errors.
      if (candidates_identical(i, j) && !pairs.full()) record(i, j);
    }
  }
}

void single_pair(int counts[2]) {
  char source_size[kSizeTextBytes + 1];
  char target_size[kSizeTextBytes + 1];
  for (int i = 0; i < counts[kSource]; ++i) {
    read_size(kSource, i, source_size);
    show_busy_marks(i + 1);
    for (int j = 0; j < counts[kTarget]; ++j) {
      show_busy_marks(j + 1);
      build_paths(i, j);
      read_size(kTarget, j, target_size);
      if (strcmp(source_size, target_size) != 0) continue;
      // A file meets itself when both sides list the same directory; it is skipped before being
      // opened.
      if (strcmp(source_path, target_path) == 0) continue;
      if (!candidates_identical(i, j) || pairs.full()) continue;
      char source_name[kNameFieldBytes];
      char target_name[kNameFieldBytes];
      read_name(kSource, i, source_name);
      read_name(kTarget, j, target_name);
      if (!already_listed(source_name, target_name)) record(i, j);
    }
  }
}

void search(void (*each_pair)(int counts[2])) {
  pairs.clear();
  show_busy_marks(0);
  for (int s = 0; s < pane[kSource].count; ++s) {
    if (pane[kSource].marks[s] != 1) continue;
    for (int t = 0; t < pane[kTarget].count; ++t) {
      if (pane[kTarget].marks[t] != 1) continue;
      show_compared_dirs(s, t);
      // Each listing overwrites the side's streams from record 0, so the counts hold only until
      // the next pair of directories.
      int counts[2] = {list_directory(kSource, s), list_directory(kTarget, t)};
      dir_number[kSource] = s;
      dir_number[kTarget] = t;
      read_dir_path(kSource, s, dir_path[kSource], sizeof dir_path[kSource]);
      read_dir_path(kTarget, t, dir_path[kTarget], sizeof dir_path[kTarget]);
      each_pair(counts);
    }
  }
}

}  // namespace

// Counts 20, 40 and so on show plain, 10 and 30 swapped; a count such as 7 leaves the marks as
// they are.
void show_busy_marks(int n) {
  if (n == 0 || n % 20 == 0) {
    show_marks(Marks::kPlain);
  } else if (n % 10 == 0) {
    show_marks(Marks::kSwapped);
  } else if (n == kComparingFiles) {
    show_marks(Marks::kRed);
  }
}

void show_compared_dirs(int source_dir, int target_dir) {
  show_compared_dir(kSource, source_dir);
  show_compared_dir(kTarget, target_dir);
}

void reference_search_cross() { search(cross_pair); }
void reference_search_single_dir() { search(single_pair); }
