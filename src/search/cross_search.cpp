#include "search/cross_search.h"

#include <cstdio>
#include <cstring>

#include "app/shared_state.h"
#include "catalogue/dir_lists.h"
#include "catalogue/panes.h"
#include "console/output.h"
#include "platform/machine.h"
#include "search/compare.h"
#include "search/pair_table.h"

namespace {

// Read-only, hidden and system files; never directories or the volume label.
constexpr uint8_t kFileSearchAttr = 7;
constexpr int kPaneRows = 15;

// The pair of directories being compared: numbers and paths of both sides.
int pair_dir[2];
char pair_dir_path[2][kDirPathBytes];

// Built here rather than in the candidate step's frame: two long paths.
char source_path[kFilePathBytes];
char target_path[kFilePathBytes];

void store_file(int side, int n, const dos::FindData& entry) {
  char name_field[16];
  snprintf(name_field, sizeof name_field, "%-13s:", entry.name);
  name_field[12] = '\0';  // the colon never reaches the record
  stream_seek(file_name_stream[side], n * kNameFieldBytes, 0);
  stream_write(file_name_stream[side], name_field, kNameFieldBytes);

  char size_text[kSizeTextBytes + 1] = {};
  snprintf(size_text, sizeof size_text, "%llu", static_cast<unsigned long long>(entry.size));
  stream_seek(size_text_stream[side], n * kSizeTextBytes, 0);
  stream_write(size_text_stream[side], size_text, kSizeTextBytes);
}

// The first row of the window that shows directory d of a list of c.
int compared_top(int d, int c) {
  if (d <= 2 || c <= kPaneRows) return 0;
  if (d + 11 <= c - 1) return d - 3;
  return c - kPaneRows;
}

void draw_compared_side(int side, int d) {
  const PaneState& p = pane[side];
  int top = compared_top(d, p.count);
  char line[kDisplayLineBytes + 1];
  for (int i = 0; i < kPaneRows && top + i < p.count; ++i) {
    int k = top + i;
    stream_seek(pane_line_stream[side], k * kDisplayLineBytes, 0);
    stream_read(pane_line_stream[side], line, kDisplayLineBytes);
    line[kDisplayLineBytes] = '\0';
    goto_xy(pane_origin[side].column, pane_origin[side].row + i);
    bool marked = p.marks[k] != 0;
    if (k == d) {
      con_printf(marked ? "\e[46m%s\e[0m" : "\e[34m%s\e[0m", line);
    } else {
      con_printf(marked ? "\e[44m%s\e[0m" : "\e[34m%s\e[0m", line);
    }
  }
}

void show_open_error(int side, const char* name) {
  char text[64];
  snprintf(text, sizeof text, "%-8s FILE OPEN ERROR", name);
  text[24] = '\0';
  pane_message(side, text);
}

void compare_cross(int s, int t) {
  int counts[2];
  begin_directory_pair(s, t, counts);
  char source_size[kSizeTextBytes + 1];
  char target_size[kSizeTextBytes + 1];
  for (int i = 0; i < counts[kSource]; ++i) {
    read_size_text(kSource, i, source_size);
    show_busy_marks(i + 1);
    for (int j = 0; j < counts[kTarget]; ++j) {
      read_size_text(kTarget, j, target_size);
      show_busy_marks(j + 1);
      if (strcmp(source_size, target_size) != 0) continue;
      if (candidates_identical(i, j) && pair_count < kMaxPairs) record_candidates(i, j);
    }
  }
}

}  // namespace

void search_cross() { search_marked_directories(compare_cross); }

int list_directory(int side, int d) {
  char pattern[kDirPathBytes + 4];
  int length = read_dir_path(side, d, pattern, kDirPathBytes);
  memcpy(pattern + length, "\\*.*", 5);
  dos::FindData entry;
  if (dos::find_first(pattern, kFileSearchAttr, entry) != 0) return 0;
  int count = 0;
  do {
    if (count < kMaxFilesPerDirectory) store_file(side, count++, entry);
  } while (dos::find_next(entry) == 0);
  return count;
}

void show_busy_marks(int n) {
  if (n == 0 || n % 20 == 0) {
    goto_xy(38, 2);
    con_printf("\e[33m●\e[0m");
    goto_xy(42, 2);
    con_printf("\e[32m○\e[0m");
  } else if (n % 10 == 0) {
    goto_xy(38, 2);
    con_printf("\e[32m○\e[0m");
    goto_xy(42, 2);
    con_printf("\e[33m●\e[0m");
  } else if (n == 9999) {
    goto_xy(38, 2);
    con_printf("\e[31m●\e[0m");
    goto_xy(42, 2);
    con_printf("\e[31m●\e[0m");
  }
}

// The user's own cursor and top are never touched: the window is worked out
// here, so the next draw_pane shows the user's view again.
void show_compared_dirs(int source_dir, int target_dir) {
  draw_compared_side(kSource, source_dir);
  draw_compared_side(kTarget, target_dir);
}

void search_marked_directories(void (*compare)(int s, int t)) {
  pair_count = 0;
  show_busy_marks(0);
  for (int s = 0; s < pane[kSource].count; ++s) {
    if (pane[kSource].marks[s] != 1) continue;
    for (int t = 0; t < pane[kTarget].count; ++t) {
      if (pane[kTarget].marks[t] == 1) compare(s, t);
    }
  }
}

void begin_directory_pair(int s, int t, int counts[2]) {
  show_compared_dirs(s, t);
  counts[kSource] = list_directory(kSource, s);
  counts[kTarget] = list_directory(kTarget, t);
  pair_dir[kSource] = s;
  pair_dir[kTarget] = t;
  read_dir_path(kSource, s, pair_dir_path[kSource], sizeof pair_dir_path[kSource]);
  read_dir_path(kTarget, t, pair_dir_path[kTarget], sizeof pair_dir_path[kTarget]);
}

void read_size_text(int side, int n, char out[11]) {
  stream_seek(size_text_stream[side], n * kSizeTextBytes, 0);
  stream_read(size_text_stream[side], out, kSizeTextBytes);
  out[kSizeTextBytes] = '\0';
}

void read_name_field(int side, int n, char out[13]) {
  stream_seek(file_name_stream[side], n * kNameFieldBytes, 0);
  stream_read(file_name_stream[side], out, kNameFieldBytes);
  out[kNameFieldBytes - 1] = '\0';
}

void build_file_path(int side, int n, char* out, size_t capacity) {
  char name[kNameFieldBytes];
  read_name_field(side, n, name);
  snprintf(out, capacity, "%s\\%s", pair_dir_path[side], name);
}

bool candidates_identical(int i, int j) {
  build_file_path(kSource, i, source_path, sizeof source_path);
  build_file_path(kTarget, j, target_path, sizeof target_path);
  switch (compare_paths(source_path, target_path)) {
    case Sameness::kOpenFailed: {
      char name[kNameFieldBytes];
      read_name_field(kSource, i, name);
      show_open_error(kSource, name);
      read_name_field(kTarget, j, name);
      show_open_error(kTarget, name);
      return false;
    }
    case Sameness::kSameFile:
      // One file reached twice is no pair: skipped like the same path.
      return false;
    case Sameness::kDifferent:
      show_busy_marks(9999);
      show_busy_marks(0);
      return false;
    case Sameness::kIdentical:
      show_busy_marks(9999);
      show_busy_marks(0);
      return true;
  }
  return false;
}

void record_candidates(int i, int j) {
  char source_name[kNameFieldBytes];
  char target_name[kNameFieldBytes];
  char size_text[kSizeTextBytes + 1];
  read_name_field(kSource, i, source_name);
  read_name_field(kTarget, j, target_name);
  read_size_text(kSource, i, size_text);
  record_pair(source_name, target_name, size_text, pair_dir[kSource], pair_dir[kTarget]);
}
