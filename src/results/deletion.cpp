#include "results/deletion.h"

#include <cstring>

#include "app/shared_state.h"
#include "catalogue/dir_lists.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/reports.h"
#include "platform/machine.h"
#include "results/result_screen.h"
#include "search/compare.h"
#include "search/pair_table.h"
#include "streams/streams.h"

namespace {

// A stored path is at most 32,767 bytes; then the backslash, the 12-byte
// name field and the NUL.
constexpr int kPathBytes = 32767 + 1 + 12 + 1;

// One copy of a pair: where it lives and what it is called.
struct Copy {
  int side;
  int dir;
  char name[kNameFieldBytes];
  char dir_text[kPathBytes];
  char full_path[kPathBytes];
};

// The copy in hand and the other copy of its pair.
Copy copy;
Copy partner;

// A NameField: twelve characters with their blank fill, then its NUL.
void read_name(int side, int p, char* out) {
  stream_seek(dup_name_stream[side], int32_t{kNameFieldBytes} * p, 0);
  stream_read(dup_name_stream[side], out, kNameFieldBytes);
  out[kNameFieldBytes - 1] = '\0';
}

void write_name(int side, int p, const char* name) {
  stream_seek(dup_name_stream[side], int32_t{kNameFieldBytes} * p, 0);
  stream_write(dup_name_stream[side], name, kNameFieldBytes);
}

int pair_dir(int p, int side) { return side == kSource ? pair_dirs[p].source : pair_dirs[p].target; }

// Directory text (its path and one backslash; "C:\" for a root) and the full
// path with the name's blank fill.
void take_copy(int p, int side, Copy& c) {
  c.side = side;
  c.dir = pair_dir(p, side);
  read_name(side, p, c.name);
  int n = read_dir_path(side, c.dir, c.dir_text, sizeof c.dir_text - 1 - 12);
  c.dir_text[n] = '\\';
  c.dir_text[n + 1] = '\0';
  memcpy(c.full_path, c.dir_text, n + 1);
  memcpy(c.full_path + n + 1, c.name, strlen(c.name) + 1);
}

void write_at(int column, int row, const char* text) {
  goto_xy(column, row);
  con_printf("%s", text);
}

// Shows the copy (pair `pair`'s) in the report box and tells the machine
// which file it is; asks unless All is in force. Returns the answer in force
// for this copy.
int prompt(int pair, int answer) {
  focus_on_copy(pair, copy.side);
  draw_report_box();
  // A text wider than the screen starts at the left edge, as the failure
  // report places a long path; a negative column would leave it wherever the
  // cursor happened to be.
  int dir_column = (80 - static_cast<int>(strlen(copy.dir_text))) / 2;
  write_at(dir_column < 0 ? 0 : dir_column, 6, copy.dir_text);
  write_at((80 - static_cast<int>(strlen(copy.name))) / 2, 7, copy.name);
  if (answer == kAnswerAll) {
    write_at(7, 9, "                   このファイルを削除しました                     ");
    return answer;
  }
  write_at(7, 9, "このファイルを削除しますか？( [Y]:Yes  [N]:No  [A]:All  [Q]:Quit )");
  return read_answer();
}

// The copy goes only while its partner is still there, still a different
// file and still equal to it; files may have changed since the search, and
// an earlier pair may still name a file deleted before.
bool delete_copy() {
  if (compare_paths(copy.full_path, partner.full_path) != Sameness::kIdentical) return false;
  dos::set_attributes(copy.full_path, 0);
  return dos::delete_file(copy.full_path) == 0;
}

void move_pair(int from, int to, const char* side_name) {
  int s = copy.side;
  char other[kNameFieldBytes];
  write_name(s, to, side_name);
  read_name(1 - s, from, other);
  write_name(1 - s, to, other);
  char size[kSizeTextBytes];
  stream_seek(dup_size_stream, int32_t{kSizeTextBytes} * from, 0);
  stream_read(dup_size_stream, size, kSizeTextBytes);
  stream_seek(dup_size_stream, int32_t{kSizeTextBytes} * to, 0);
  stream_write(dup_size_stream, size, kSizeTextBytes);
  delete_mark[kSource][to] = delete_mark[kSource][from];
  delete_mark[kTarget][to] = delete_mark[kTarget][from];
  pair_dirs[to] = pair_dirs[from];
}

// Pair i leaves the table, and with it every later pair naming the deleted
// file on the same side; the others close up in order.
void close_gaps(int i) {
  int k = i;
  for (int j = i + 1; j < pair_count; ++j) {
    char name[kNameFieldBytes];
    read_name(copy.side, j, name);
    if (strcmp(name, copy.name) == 0 && pair_dir(j, copy.side) == copy.dir) continue;
    move_pair(j, k, name);
    ++k;
  }
  pair_count = static_cast<int16_t>(k);
}

}  // namespace

int16_t delete_marked_copies() {
  int answer = 0;
  int i = 0;
  while (i < pair_count) {
    int side;
    if (delete_mark[kSource][i] == 1) {
      side = kSource;
    } else if (delete_mark[kTarget][i] == 1) {
      side = kTarget;
    } else {
      ++i;
      continue;
    }
    take_copy(i, side, copy);
    take_copy(i, 1 - side, partner);
    answer = prompt(i, answer);
    if (answer == kAnswerNo) {
      answer = 0;
      ++i;
      continue;
    }
    if (answer == kAnswerQuit) break;
    if (!delete_copy()) {
      report_delete_failed(copy.full_path);
      ++i;
      continue;
    }
    close_gaps(i);
  }
  result_cursor = 0;
  result_top = 0;
  return pair_count;
}
