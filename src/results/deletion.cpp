#include "results/deletion.h"

#include <cstdio>
#include <cstring>

#include "catalogue/dir_lists.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/reports.h"
#include "platform/machine.h"
#include "results/result_screen.h"
#include "search/compare.h"
#include "search/pair_table.h"
#include "state/shared_state.h"
#include "streams/streams.h"

namespace {

// One copy of a pair: where it lives and what it is called.
struct Copy {
  int side;
  int dir;
  char name[kNameFieldBytes];
  char dir_text[kFilePathBytes];
  char full_path[kFilePathBytes];
};

// The copy in hand and the other copy of its pair.
Copy copy;
Copy partner;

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
  read_pair_name(side, p, c.name);
  int n = read_dir_path(side, c.dir, c.dir_text, kDirPathBytes);
  c.dir_text[n] = '\\';
  c.dir_text[n + 1] = '\0';
  memcpy(c.full_path, c.dir_text, n + 1);
  memcpy(c.full_path + n + 1, c.name, strlen(c.name) + 1);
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
  dos::gloss(answer == kAnswerAll ? dos::Gloss::kDeletingAll : dos::Gloss::kDeletePrompt);
  if (answer == kAnswerAll) {
    write_at(7, 9, "                   このファイルを削除しました                     ");
    return answer;
  }
  write_at(7, 9, "このファイルを削除しますか？( [Y]:Yes  [N]:No  [A]:All  [Q]:Quit )");
  return read_answer();
}

// The copy and its partner, open from their comparison until the copy is
// gone: an open file keeps its inode, so no other file can come to carry the
// identity they were compared under.
struct OpenPair {
  int copy = -1;
  int partner = -1;
  dos::FileIdentity copy_id;
  dos::FileIdentity partner_id;
};

enum class Outcome {
  kDeleted,
  kKept,       // under its own name
  kKeptAside,  // in its directory aside, another file having taken its name
};

// Where a copy was kept aside, in its directory, for the report.
char kept_path[kFilePathBytes + sizeof dos::AsideFile::name];

// Files may have changed since the search, and an earlier pair may still
// name a file deleted before: both are compared afresh, and must be two
// files equal to their end.
bool open_and_compare(OpenPair& f) {
  if (dos::open_read(copy.full_path, f.copy) != 0 || dos::open_read(partner.full_path, f.partner) != 0) return false;
  if (dos::identify(f.copy, f.copy_id) != 0 || dos::identify(f.partner, f.partner_id) != 0) return false;
  return !platform::same_host_file(f.copy_id, f.partner_id) && files_identical(f.copy, f.partner);
}

// The same file as when it was opened for the comparison, and not written
// to since.
bool as_compared(const dos::FileIdentity& now, const dos::FileIdentity& then) {
  return now.device == then.device && now.inode == then.inode && now.size == then.size &&
         now.mtime_ns == then.mtime_ns;
}

// Setting the copy aside catches whatever holds its name at that instant;
// it is removed only when that is the file compared, and its partner is
// still the file compared, under its own name. Anything else goes back.
Outcome remove_compared(const OpenPair& f) {
  dos::AsideFile aside;
  if (dos::set_aside(copy.full_path, aside) != 0) return Outcome::kKept;
  dos::FileIdentity partner_now;
  bool unchanged = as_compared(aside.identity, f.copy_id) &&
                   dos::identify_path(partner.full_path, partner_now) == 0 && as_compared(partner_now, f.partner_id);
  if (unchanged && dos::delete_aside(aside) == 0) return Outcome::kDeleted;
  if (dos::put_back(aside) == 0) return Outcome::kKept;
  snprintf(kept_path, sizeof kept_path, "%s%s", copy.dir_text, aside.name);
  return Outcome::kKeptAside;
}

Outcome delete_copy() {
  OpenPair f;
  Outcome outcome = open_and_compare(f) ? remove_compared(f) : Outcome::kKept;
  if (f.copy >= 0) dos::close(f.copy);
  if (f.partner >= 0) dos::close(f.partner);
  return outcome;
}

void move_pair(int from, int to, const char* side_name) {
  int s = copy.side;
  char other[kNameFieldBytes];
  write_name(s, to, side_name);
  read_pair_name(1 - s, from, other);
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
    read_pair_name(copy.side, j, name);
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
    Outcome outcome = delete_copy();
    if (outcome != Outcome::kDeleted) {
      report_delete_failed(outcome == Outcome::kKeptAside ? kept_path : copy.full_path);
      ++i;
      continue;
    }
    close_gaps(i);
  }
  result_cursor = 0;
  result_top = 0;
  return pair_count;
}
