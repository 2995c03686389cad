#include "search/reference_search.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/dir_lists.h"
#include "catalogue/panes.h"
#include "console/output.h"
#include "search/compare.h"
#include "search/cross_search.h"
#include "search/pair_table.h"
#include "state/shared_state.h"
#include "support/temp_tree.h"

namespace {

void mark_at(int column, const char* colour, const char* glyph) {
  goto_xy(column, 2);
  con_printf("\x1b[%sm%s\x1b[0m", colour, test::sjis(glyph).c_str());
}

void busy_marks(int n) {
  if (n == 0 || n % 20 == 0) {
    mark_at(38, "33", "●");
    mark_at(42, "32", "○");
  } else if (n % 10 == 0) {
    mark_at(38, "32", "○");
    mark_at(42, "33", "●");
  } else if (n == 9999) {
    mark_at(38, "31", "●");
    mark_at(42, "31", "●");
  }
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
      busy_marks(9999);
      busy_marks(0);
      return false;
    case Sameness::kIdentical:
      busy_marks(9999);
      busy_marks(0);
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
    busy_marks(i + 1);
    for (int j = 0; j < counts[kTarget]; ++j) {
      read_size(kTarget, j, target_size);
      busy_marks(j + 1);
      if (strcmp(source_size, target_size) != 0) continue;
      if (candidates_identical(i, j) && !pairs.full()) record(i, j);
    }
  }
}

void single_pair(int counts[2]) {
  char source_size[kSizeTextBytes + 1];
  char target_size[kSizeTextBytes + 1];
  for (int i = 0; i < counts[kSource]; ++i) {
    read_size(kSource, i, source_size);
    busy_marks(i + 1);
    for (int j = 0; j < counts[kTarget]; ++j) {
      busy_marks(j + 1);
      build_paths(i, j);
      read_size(kTarget, j, target_size);
      if (strcmp(source_size, target_size) != 0) continue;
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
  busy_marks(0);
  for (int s = 0; s < pane[kSource].count; ++s) {
    if (pane[kSource].marks[s] != 1) continue;
    for (int t = 0; t < pane[kTarget].count; ++t) {
      if (pane[kTarget].marks[t] != 1) continue;
      show_compared_dirs(s, t);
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

void reference_search_cross() { search(cross_pair); }
void reference_search_single_dir() { search(single_pair); }
