#include "catalogue/tree_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/output.h"
#include "console/reports.h"
#include "platform/machine.h"
#include "state/shared_state.h"
#include "streams/streams.h"

namespace {

constexpr uint8_t kMarkFree = 99;
constexpr uint8_t kMarkUsed = 1;
constexpr uint8_t kSearchDirectories = 16;  // DOS attribute: subdirectories too
constexpr int kProgressBoxWidth = 22;

PathRef path_table[kMaxDirectories];
uint8_t scan_marks[kMaxDirectories];
int16_t directory_count;
int32_t stream_end;  // where the next path goes in catalogue_stream

// By entry, in the order found: the entry whose search found it.
int16_t found_in[kMaxDirectories];

// Path buffers: the walk's current directory and its search pattern.
char walk_path[kMaxPathBytes + 1];
char pattern[kMaxPathBytes + sizeof "\\*.*"];
char new_path[kMaxPathBytes + 1];
PathRef reordered[kMaxDirectories];
// The drive being scanned, its letter and colon.
char scanned_drive[3];

void read_path(const PathRef& ref, char* out) {
  stream_seek(catalogue_stream, ref.offset, 0);
  stream_read(catalogue_stream, out, static_cast<uint16_t>(ref.length));
  out[ref.length] = '\0';
}

// False when the bytes do not all fit.
bool store_at(int32_t offset, const char* bytes, int length) {
  return stream_seek(catalogue_stream, offset, 0) == 0 &&
         stream_write(catalogue_stream, bytes, static_cast<uint16_t>(length)) == length;
}

void reset_scan_list() {
  for (int k = 0; k < kMaxDirectories; ++k) {
    path_table[k] = PathRef{0, 0};
    scan_marks[k] = kMarkFree;
  }
}

void record_root(const char* drive) {
  if (!store_at(0, drive, 2)) end_after_write_error();
  path_table[0] = PathRef{0, 2};
  scan_marks[0] = kMarkUsed;
  directory_count = 1;
  stream_end = 2;
}

void box_line(int row, const char* format) {
  goto_xy(30, row);
  con_printf(format, kGlyphVertical, kGlyphVertical);
}

void draw_progress_box() {
  dos::gloss(dos::Gloss::kDirectoryScan);
  draw_edge(30, 9, kProgressBoxWidth, kGlyphTopLeft, kGlyphTopRight);
  box_line(10, "%c ディレクトリサーチ %c");
  box_line(11, "%c      Drive  :      %c");
  box_line(12, "%c 0000  00000000.000 %c");
  draw_edge(30, 13, kProgressBoxWidth, kGlyphBottomLeft, kGlyphBottomRight);
  goto_xy(43, 11);
  read_path(path_table[0], walk_path);
  con_printf("%s", walk_path);
}

// The drive holds more directories than the program can handle: the user
// is told, and the program ends.
[[noreturn]] void end_too_many_directories() {
  dos::drive_too_large(scanned_drive);
  report_too_many_directories();
  stream_release();
  dos::terminate(0);
}

void record_directory(int found_by, const char* parent, int parent_length, const char* name) {
  if (directory_count == kMaxDirectories) end_too_many_directories();
  int name_length = static_cast<int>(strlen(name));
  memcpy(new_path, parent, parent_length);
  new_path[parent_length] = '\\';
  memcpy(new_path + parent_length + 1, name, name_length);
  int16_t length = static_cast<int16_t>(parent_length + 1 + name_length);
  if (!store_at(stream_end, new_path, length)) end_after_write_error();
  path_table[directory_count] = PathRef{stream_end, length};
  found_in[directory_count] = static_cast<int16_t>(found_by);
  scan_marks[directory_count] = kMarkUsed;
  stream_end += length;
  ++directory_count;
  goto_xy(32, 12);
  con_printf("%04d  %12s", directory_count, name);
}

bool is_dot_entry(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Records every subdirectory of directory i in the order the search returns
// them. The path is taken as the text it holds: an empty drive text gives
// the root's two bytes as NULs, and its patterns then start at the
// backslash, on the current drive.
void search_directory(int i) {
  read_path(path_table[i], walk_path);
  int length = static_cast<int>(strlen(walk_path));
  memcpy(pattern, walk_path, length);
  strcpy(pattern + length, "\\*.*");
  dos::FindData entry;
  // Files are passed over here: the machine need not look at them.
  for (int found = dos::find_first(pattern, kSearchDirectories | platform::kAttrOnlyDirectories, entry); found == 0;
       found = dos::find_next(entry)) {
    if (is_dot_entry(entry.name) || !(entry.attr & kSearchDirectories)) continue;
    record_directory(i, walk_path, length, entry.name);
  }
}

// The entries found so far lie in the order of the searches, each
// directory's subdirectories together after those found earlier. The tree
// has each directory followed by all that lie below it, every level in the
// order found: a walk down from the root, each directory's subdirectories
// taken in the order its search gave them.
void reorder_into_tree() {
  static int16_t first_child[kMaxDirectories];
  static int16_t next_sibling[kMaxDirectories];
  static int16_t stack[kMaxDirectories];
  for (int k = 0; k < directory_count; ++k) first_child[k] = next_sibling[k] = -1;
  // Backwards, so that each list ends up in the order found.
  for (int k = directory_count - 1; k >= 1; --k) {
    next_sibling[k] = first_child[found_in[k]];
    first_child[found_in[k]] = static_cast<int16_t>(k);
  }
  int placed = 0;
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    int k = stack[--depth];
    reordered[placed++] = path_table[k];
    // Pushed last first, so that the first is taken next.
    int children = 0;
    for (int c = first_child[k]; c >= 0; c = next_sibling[c]) stack[depth + children++] = static_cast<int16_t>(c);
    for (int a = 0, b = children - 1; a < b; ++a, --b) std::swap(stack[depth + a], stack[depth + b]);
    depth += children;
  }
  memcpy(path_table, reordered, static_cast<size_t>(directory_count) * sizeof(PathRef));
}

// The directories found and not searched yet, read ahead all at once from
// `from` on, at most a batch of them (or as many as the machine takes at
// once): the scan searches directories in the order found, so a level of
// the tree is read on several threads. Where the read-ahead ends.
constexpr int kScanReadAheadBatch = 256;

int read_ahead_from(int from) {
  int n = std::min(kScanReadAheadBatch, directory_count - from);
  std::vector<std::string> paths;
  for (int k = 0; k < n; ++k) {
    read_path(path_table[from + k], walk_path);
    paths.emplace_back(walk_path);
  }
  const char* batch[kScanReadAheadBatch] = {};
  for (int k = 0; k < n; ++k) batch[k] = paths[static_cast<size_t>(k)].c_str();
  return from + static_cast<int>(
                    dos::read_ahead(batch, static_cast<size_t>(n), kSearchDirectories | platform::kAttrOnlyDirectories));
}

}  // namespace

void scan_tree(const char* drive) {
  snprintf(scanned_drive, sizeof scanned_drive, "%.2s", drive);
  reset_scan_list();
  record_root(drive);
  draw_progress_box();
  // Each directory is searched by its whole path: the levels above it are
  // walked once for the scan, not once for each directory.
  dos::hold_directories(true);
  int ahead_until = 0;
  for (int i = 0; i < kMaxDirectories && scan_marks[i] == kMarkUsed; ++i) {
    if (i >= ahead_until) ahead_until = read_ahead_from(i);
    search_directory(i);
  }
  dos::hold_directories(false);
  reorder_into_tree();
  goto_xy(1, 13);
}

void end_after_write_error() {
  report_write_error();
  stream_release();
  dos::terminate(-1);
}

int16_t scan_count() { return directory_count; }

PathRef scan_path(int index) { return path_table[index]; }
