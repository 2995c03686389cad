#include "search/cross_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "catalogue/dir_lists.h"
#include "catalogue/panes.h"
#include "console/output.h"
#include "platform/machine.h"
#include "search/activity_marks.h"
#include "search/known_files.h"
#include "search/pair_table.h"

namespace {

// Read-only, hidden and system files; never directories or the volume label.
constexpr uint8_t kFileSearchAttr = 7;
constexpr int kPaneRows = 15;

// The pair of directories being compared: numbers and paths of both sides.
int pair_dir[2];
char pair_dir_path[2][kDirPathBytes];

// A SizeText as a value that compares equal exactly when the texts do up to
// their NUL.
struct SizeKey {
  uint64_t digits;
  uint16_t more;
  auto operator<=>(const SizeKey&) const = default;
};

// The FileLists of the pair in hand, read once from their streams: the
// candidate loops visit them some four million times.
SizeKey size_key[2][kMaxFilesPerDirectory];
char names[2][kMaxFilesPerDirectory][kNameFieldBytes];
int names_count[2];
// Target file numbers ordered by size key, then by number, and their keys.
std::vector<int16_t> targets_by_size;
std::vector<SizeKey> sorted_keys;
// Each file's number among the known files, -1 until it is a candidate.
int known_index[2][kMaxFilesPerDirectory];

// The classes of a size group's files, sorted, when all of them were last
// found settled by class, and the count of unsettled files then: while it
// stands, a settled source whose class is not among them differs from every
// file of the group, and its candidates need no look each.
struct GroupClasses {
  int unsettled = -1;
  std::vector<int> classes;
  // The marks a source settled at once shows over the group, kept the
  // first time: the same bytes come again for every such source.
  std::string marks;
};
// By the group's first position in targets_by_size.
std::vector<GroupClasses> group_classes;
// The marks of a source without candidates, the same for all of them: kept
// the first time.
std::string lone_marks;
bool lone_marks_kept = false;

// Built here rather than in a frame: long paths.
char source_path[kFilePathBytes];
char target_path[kFilePathBytes];

void store_file(int side, int n, const dos::FindData& entry) {
  char field[16];
  snprintf(field, sizeof field, "%-13s:", entry.name);
  field[12] = '\0';  // the colon never reaches the record
  stream_seek(file_name_stream[side], n * kNameFieldBytes, 0);
  stream_write(file_name_stream[side], field, kNameFieldBytes);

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

SizeKey key_of(const char* size_text) {
  char padded[kSizeTextBytes] = {};
  memcpy(padded, size_text, strnlen(size_text, kSizeTextBytes));
  SizeKey k{};
  memcpy(&k.digits, padded, sizeof k.digits);
  memcpy(&k.more, padded + sizeof k.digits, sizeof k.more);
  return k;
}

void read_size_text(int side, int n, char out[kSizeTextBytes + 1]) {
  stream_seek(size_text_stream[side], n * kSizeTextBytes, 0);
  stream_read(size_text_stream[side], out, kSizeTextBytes);
  out[kSizeTextBytes] = '\0';
}

void take_in_file_list(int side, int count) {
  for (int n = 0; n < count; ++n) {
    char size_text[kSizeTextBytes + 1];
    read_size_text(side, n, size_text);
    size_key[side][n] = key_of(size_text);
    stream_seek(file_name_stream[side], n * kNameFieldBytes, 0);
    stream_read(file_name_stream[side], names[side][n], kNameFieldBytes);
    names[side][n][kNameFieldBytes - 1] = '\0';
    known_index[side][n] = -1;
  }
}

void build_file_path(int side, int n, char* out, size_t capacity) {
  snprintf(out, capacity, "%s\\%s", pair_dir_path[side], names[side][n]);
}

int known_file_of(int side, int n) {
  int& k = known_index[side][n];
  if (k < 0) {
    build_file_path(side, n, source_path, sizeof source_path);
    k = known_file(source_path);
  }
  return k;
}

void show_marks_up_to(int& shown, int n) {
  if (n / 10 != shown / 10) show_busy_marks_for(shown + 1, n);
  shown = n;
}

GroupClasses& classes_of(std::span<const int16_t> group) {
  return group_classes[static_cast<size_t>(group.data() - targets_by_size.data())];
}

// Whether source file i's candidates are all settled by class, without
// looking at each: how often i's class stands among the group's classes,
// when no candidate shares it (or, in the single-directory search, only
// the same path does, which is passed over).
bool settled_at_once(int i, std::span<const int16_t> group, bool single) {
  const GroupClasses& g = classes_of(group);
  if (g.unsettled != unsettled_count()) return false;
  size_t own = 0;
  if (single) {
    // The same path must be target file i, in this group.
    if (strcmp(pair_dir_path[kSource], pair_dir_path[kTarget]) != 0 || i >= names_count[kTarget] ||
        strcmp(names[kSource][i], names[kTarget][i]) != 0 || !(size_key[kTarget][i] == size_key[kSource][i])) {
      return false;
    }
    own = 1;
  }
  int c = settled_class(known_file_of(kSource, i));
  if (c < 0) return false;
  auto [first, last] = std::equal_range(g.classes.begin(), g.classes.end(), c);
  return static_cast<size_t>(last - first) == own;
}

void note_group_classes(std::span<const int16_t> group) {
  GroupClasses& g = classes_of(group);
  if (g.unsettled == unsettled_count()) return;
  std::vector<int> classes;
  for (int j : group) {
    int k = known_index[kTarget][j];
    int c = k < 0 ? -1 : settled_class_if_known(k);
    if (c < 0) return;
    classes.push_back(c);
  }
  std::sort(classes.begin(), classes.end());
  g.unsettled = unsettled_count();
  g.classes = std::move(classes);
}

// The marks of the group's candidates, all settled without reading, up to
// the last target file. Across directories they do not depend on the
// source: they are kept the first time and written whole after.
void show_settled_group(int i, std::span<const int16_t> group, int target_count, bool single) {
  std::string& kept = classes_of(group).marks;
  if (!single && !kept.empty()) {
    dos::console_write(kept.data(), kept.size());
    return;
  }
  if (!single) capture_marks(&kept);
  int shown = 0;  // show_busy_marks(j + 1) has been done for every j below
  for (int j : group) {
    show_marks_up_to(shown, j + 1);
    if (!(single && j == i)) hold_settled_comparison();
  }
  show_marks_up_to(shown, target_count);
  if (!single) {
    write_held_marks();
    capture_marks(nullptr);
    dos::console_write(kept.data(), kept.size());
  }
}

void show_lone_marks(int target_count) {
  if (!lone_marks_kept) {
    capture_marks(&lone_marks);
    int shown = 0;
    show_marks_up_to(shown, target_count);
    capture_marks(nullptr);
    lone_marks_kept = true;
  }
  if (!lone_marks.empty()) dos::console_write(lone_marks.data(), lone_marks.size());
}

}  // namespace

void compare_candidates(int i, int target_count, bool single, void (*record)(int i, int j)) {
  show_busy_marks(i + 1);
  std::span<const int16_t> group = same_size_targets(i);
  if (group.empty()) {
    show_lone_marks(target_count);
    return;
  }
  if (settled_at_once(i, group, single)) {
    show_settled_group(i, group, target_count, single);
    return;
  }
  int shown = 0;  // show_busy_marks(j + 1) has been done for every j below
  for (int j : group) {
    show_marks_up_to(shown, j + 1);
    if (single && same_path(i, j)) continue;
    if (candidates_identical(i, j) && pair_count < kMaxPairs) record(i, j);
  }
  note_group_classes(group);
  show_marks_up_to(shown, target_count);
}

namespace {

void compare_cross(int s, int t) {
  int counts[2];
  begin_directory_pair(s, t, counts);
  for (int i = 0; i < counts[kSource]; ++i) compare_candidates(i, counts[kTarget], false, record_candidates);
  write_held_marks();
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

// The user's own cursor and top are never touched: the window is worked out
// here, so the next draw_pane shows the user's view again.
void show_compared_dirs(int source_dir, int target_dir) {
  draw_compared_side(kSource, source_dir);
  draw_compared_side(kTarget, target_dir);
}

void search_marked_directories(void (*compare)(int s, int t)) {
  pair_count = 0;
  forget_files();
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
  for (int side : {kSource, kTarget}) {
    names_count[side] = counts[side];
    take_in_file_list(side, counts[side]);
  }
  targets_by_size.resize(static_cast<size_t>(counts[kTarget]));
  for (int j = 0; j < counts[kTarget]; ++j) targets_by_size[static_cast<size_t>(j)] = static_cast<int16_t>(j);
  std::stable_sort(targets_by_size.begin(), targets_by_size.end(),
                   [](int16_t a, int16_t b) { return size_key[kTarget][a] < size_key[kTarget][b]; });
  sorted_keys.clear();
  for (int16_t j : targets_by_size) sorted_keys.push_back(size_key[kTarget][j]);
  group_classes.assign(targets_by_size.size(), GroupClasses{});
  lone_marks.clear();
  lone_marks_kept = false;
}

std::span<const int16_t> same_size_targets(int i) {
  auto [first, last] = std::equal_range(sorted_keys.begin(), sorted_keys.end(), size_key[kSource][i]);
  return std::span<const int16_t>(targets_by_size).subspan(static_cast<size_t>(first - sorted_keys.begin()),
                                                           static_cast<size_t>(last - first));
}

const char* name_field(int side, int n) { return names[side][n]; }

bool same_path(int i, int j) {
  if (strcmp(pair_dir_path[kSource], pair_dir_path[kTarget]) == 0) {
    return strcmp(names[kSource][i], names[kTarget][j]) == 0;
  }
  build_file_path(kSource, i, source_path, sizeof source_path);
  build_file_path(kTarget, j, target_path, sizeof target_path);
  return strcmp(source_path, target_path) == 0;
}

bool candidates_identical(int i, int j) {
  int a = known_file_of(kSource, i);
  int b = known_file_of(kTarget, j);
  switch (settle(a, b)) {
    case Verdict::kOpenFailed:
      write_held_marks();
      show_open_error(kSource, names[kSource][i]);
      show_open_error(kTarget, names[kTarget][j]);
      return false;
    case Verdict::kSameFile:
      // One file reached twice is no pair: skipped like the same path.
      return false;
    case Verdict::kDifferent:
      hold_settled_comparison();
      return false;
    case Verdict::kIdentical:
      hold_settled_comparison();
      return true;
    case Verdict::kNeedsReading:
      break;
  }
  show_busy_marks(9999);
  bool identical = compare_by_reading(a, b) == Verdict::kIdentical;
  show_busy_marks(0);
  return identical;
}

void record_candidates(int i, int j) {
  write_held_marks();
  SizeText size;
  read_size_text(kSource, i, size.text);
  record_pair(names[kSource][i], names[kTarget][j], size, pair_dir[kSource], pair_dir[kTarget]);
}
