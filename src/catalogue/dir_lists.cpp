#include "catalogue/dir_lists.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "catalogue/tree_scan.h"
#include "console/output.h"
#include "platform/cp932.h"
#include "state/shared_state.h"
#include "streams/streams.h"

namespace {

PathRef side_paths[2][kMaxDirectories];
int16_t side_count[2];
// Components of each path of the list built last; both sides share it. A
// chain of directories can be 1024 deep, more than a byte holds.
int16_t depth_table[kMaxDirectories];

char path_text[kMaxPathBytes + 1];
// For each level of the line being built, the depth of the first later
// directory at that level or above (0 past the end of the list).
int later_depth[kMaxDirectories + 1];
// Connectors and name of one line; only its first 34 bytes are shown, so
// connectors stop once they fill the line.
char line_text[kDisplayLineBytes + 2 + 12 + 1];

constexpr size_t kNone = std::string_view::npos;

// Where the directory's own name starts: after the last separator.
int name_start(const char* path, int length) {
  std::string_view p(path, static_cast<size_t>(length));
  size_t start = 0;
  for (size_t at = platform::next_separator(p); at != kNone; at = platform::next_separator(p, at + 1)) start = at + 1;
  return static_cast<int>(start);
}

// The names of a path: its parts between separators that are not empty.
int count_parts(const char* path, int length) {
  std::string_view p(path, static_cast<size_t>(length));
  int parts = 0;
  for (size_t from = 0;;) {
    size_t at = platform::next_separator(p, from);
    size_t end = at == kNone ? p.size() : at;
    if (end > from) ++parts;
    if (at == kNone) return parts;
    from = at + 1;
  }
}

void read_side_path(int side, int d, char* out) {
  const PathRef& ref = side_paths[side][d];
  stream_seek(dir_path_stream[side], ref.offset, 0);
  stream_read(dir_path_stream[side], out, static_cast<uint16_t>(ref.length));
  out[ref.length] = '\0';
}

void find_later_depths(int k, int n) {
  int open_level = depth_table[k];  // levels 2..open_level are still to settle
  for (int j = k + 1; j < n && open_level >= 2; ++j) {
    while (open_level >= 2 && open_level >= depth_table[j]) later_depth[open_level--] = depth_table[j];
  }
  while (open_level >= 2) later_depth[open_level--] = 0;
}

// Tree connectors, two glyph bytes each.
constexpr char kTreeBar[] = {kGlyphVertical, ' ', '\0'};
constexpr char kTreeBranch[] = {kGlyphDividerLeft, kGlyphHorizontal, '\0'};
constexpr char kTreeLast[] = {kGlyphBottomLeft, kGlyphHorizontal, '\0'};

const char* connector(int level, int depth) {
  bool continues = later_depth[level] == level;
  if (level == depth) return continues ? kTreeBranch : kTreeLast;
  return continues ? kTreeBar : "  ";
}

// The tree connectors and the name of directory k, or the root's drive and
// backslash.
void build_line_text(int side, int k, int n) {
  read_side_path(side, k, path_text);
  int depth = depth_table[k];
  if (depth == 1) {
    int length = side_paths[side][k].length;
    memcpy(line_text, path_text, length);
    strcpy(line_text + length, "\\");
    return;
  }
  find_later_depths(k, n);
  int used = 0;
  for (int level = 2; level <= depth && used < kDisplayLineBytes; ++level) {
    memcpy(line_text + used, connector(level, depth), 2);
    used += 2;
  }
  int length = side_paths[side][k].length;
  int first = name_start(path_text, length);
  int name_length = length - first;
  int room = static_cast<int>(sizeof line_text) - 1 - used;
  if (name_length > room) name_length = room;
  memcpy(line_text + used, path_text + first, name_length);
  line_text[used + name_length] = '\0';
}

}  // namespace

void build_side_list(int side) {
  stream_seek(dir_path_stream[side], 0, 0);
  memset(depth_table, 0, sizeof depth_table);
  memset(pane[side].marks, 0, sizeof pane[side].marks);
  side_count[side] = 0;
  int32_t offset = 0;
  for (int k = 0; k < scan_count(); ++k) {
    PathRef ref = scan_path(k);
    stream_seek(catalogue_stream, ref.offset, 0);
    stream_read(catalogue_stream, path_text, static_cast<uint16_t>(ref.length));
    if (stream_write(dir_path_stream[side], path_text, static_cast<uint16_t>(ref.length)) != ref.length) {
      end_after_write_error();
    }
    side_paths[side][k] = PathRef{offset, ref.length};
    offset += ref.length;
    depth_table[k] = static_cast<int16_t>(count_parts(path_text, ref.length));
    side_count[side] = static_cast<int16_t>(k + 1);
  }
}

void build_tree_lines(int side) {
  stream_seek(pane_line_stream[side], 0, 0);
  int n = side_count[side];
  char line[sizeof line_text + 1];
  for (int k = 0; k < n; ++k) {
    build_line_text(side, k, n);
    snprintf(line, sizeof line, "%-34s:", line_text);
    if (stream_write(pane_line_stream[side], line, kDisplayLineBytes) != kDisplayLineBytes) end_after_write_error();
  }
}

int16_t dir_count(int side) { return side_count[side]; }

int read_dir_path(int side, int d, char* out, size_t capacity) {
  read_side_path(side, d, path_text);
  size_t length = static_cast<size_t>(side_paths[side][d].length);
  if (length >= capacity) length = capacity - 1;
  memcpy(out, path_text, length);
  out[length] = '\0';
  return static_cast<int>(length);
}
