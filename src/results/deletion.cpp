#include "results/deletion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/dir_lists.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/reports.h"
#include "platform/machine.h"
#include "results/copy_focus.h"
#include "search/compare.h"
#include "search/pair_table.h"
#include "state/shared_state.h"

namespace {

// One copy of a pair: where it lives and what it is called.
struct Copy {
  int side;
  int dir;
  char name[kNameFieldBytes];
  char dir_text[kFilePathBytes];
  char full_path[kFilePathBytes];
};

// Directory text (its path and one backslash; "C:\" for a root) and the full
// path with the name's blank fill.
void take_copy(int p, int side, Copy& c) {
  c.side = side;
  c.dir = pairs.dir(side, p);
  pairs.read_name(side, p, c.name);
  int n = read_dir_path(side, c.dir, c.dir_text, kDirPathBytes);
  c.dir_text[n] = '\\';
  c.dir_text[n + 1] = '\0';
  memcpy(c.full_path, c.dir_text, n + 1);
  memcpy(c.full_path + n + 1, c.name, strlen(c.name) + 1);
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

// One walk over the marked copies. What it holds is the copy in hand, its
// partner and what became of it, and goes with the walk.
class DeletionWalk {
 public:
  // Returns the pair count left.
  int16_t run();

 private:
  int prompt(int pair, int answer);
  bool keep(const std::string& path, const std::string& why);
  std::string copy_named() const;
  std::string dir_of_copy() const;
  bool open_and_compare(OpenPair& f, uint64_t size);
  Outcome remove_compared(const OpenPair& f);
  Outcome delete_copy(int p);
  void close_gaps(int i);

  Copy copy_;
  Copy partner_;
  // Where a copy was kept aside, in its directory, for the report.
  char kept_path_[kFilePathBytes + sizeof dos::AsideFile::name];
  // Why the copy in hand was kept, told outside the screen (which says only
  // that it was not deleted): notices on a path each.
  std::vector<std::pair<std::string, std::string>> kept_because_;
};

// Shows the copy (pair `pair`'s) in the report box and tells the machine
// which file it is; asks unless All is in force. Returns the answer in force
// for this copy.
int DeletionWalk::prompt(int pair, int answer) {
  focus_on_copy(pair, copy_.side);
  draw_report_box();
  // A text wider than the screen starts at the left edge, as the failure
  // report places a long path; a negative column would leave it wherever the
  // cursor happened to be.
  int dir_column = (80 - static_cast<int>(strlen(copy_.dir_text))) / 2;
  write_at(dir_column < 0 ? 0 : dir_column, 6, copy_.dir_text);
  write_at((80 - static_cast<int>(strlen(copy_.name))) / 2, 7, copy_.name);
  dos::gloss(answer == kAnswerAll ? dos::Gloss::kDeletingAll : dos::Gloss::kDeletePrompt);
  if (answer == kAnswerAll) {
    write_at(7, 9, "                   このファイルを削除しました                     ");
    return answer;
  }
  write_at(7, 9, "このファイルを削除しますか？( [Y]:Yes  [N]:No  [A]:All  [Q]:Quit )");
  return read_answer();
}

bool DeletionWalk::keep(const std::string& path, const std::string& why) {
  kept_because_.emplace_back(path, why);
  return false;
}

bool gone(int error) { return error == platform::kDosFileNotFound || error == platform::kDosPathNotFound; }

// What failed, and the host's reason ("Permission denied") when it gave one.
std::string with_reason(const std::string& what) {
  const char* reason = dos::failure_reason();
  return *reason ? what + ": " + reason : what;
}

// The size the search found both files of.
uint64_t searched_size(int p) { return strtoull(pairs.size(p).text, nullptr, 10); }

// The copy's path without its name's blank fill, to name it by.
std::string DeletionWalk::copy_named() const {
  std::string path = copy_.full_path;
  path.erase(path.find_last_not_of(' ') + 1);
  return path;
}

// The copy's directory as a path of its own ("C:\" for a root).
std::string DeletionWalk::dir_of_copy() const {
  std::string dir = copy_.dir_text;
  if (dir.size() > 3) dir.pop_back();
  return dir;
}

// Files may have changed since the search, and an earlier pair may still
// name a file deleted before: both are compared afresh, and must be two
// files equal to their end.
bool DeletionWalk::open_and_compare(OpenPair& f, uint64_t size) {
  std::string path = copy_named();
  if (int e = dos::open_read(copy_.full_path, f.copy)) {
    return keep(path, gone(e) ? "not deleted: it is gone" : with_reason("not deleted: it cannot be opened"));
  }
  if (int e = dos::open_read(partner_.full_path, f.partner)) {
    return keep(path, gone(e) ? "not deleted: its partner is gone since the search"
                              : with_reason("not deleted: its partner cannot be opened"));
  }
  if (dos::identify(f.copy, f.copy_id) != 0 || dos::identify(f.partner, f.partner_id) != 0) {
    return keep(path, "not deleted: it or its partner cannot be looked at");
  }
  if (platform::same_host_file(f.copy_id, f.partner_id)) return keep(path, "not deleted: its partner is the same file");
  if (files_identical(f.copy, f.partner)) return true;
  if (*dos::failure_reason()) return keep(path, with_reason("not deleted: it or its partner cannot be read"));
  if (f.copy_id.size != size) return keep(path, "not deleted: it changed since the search");
  if (f.partner_id.size != size) return keep(path, "not deleted: its partner changed since the search");
  return keep(path, "not deleted: it or its partner changed since the search");
}

// Setting the copy aside catches whatever holds its name at that instant;
// it is removed only when that is the file compared, and its partner is
// still the file compared, under its own name. Anything else goes back.
Outcome DeletionWalk::remove_compared(const OpenPair& f) {
  dos::AsideFile aside;
  if (int e = dos::set_aside(copy_.full_path, aside)) {
    if (gone(e)) {
      keep(copy_named(), "not deleted: it is gone");
    } else {
      keep(dir_of_copy(), with_reason("not deleted: its copy cannot be set aside in this directory"));
    }
    return Outcome::kKept;
  }
  dos::FileIdentity partner_now;
  if (!platform::unchanged_since(aside.identity, f.copy_id)) {
    keep(copy_named(), "not deleted: it changed since the search");
  } else if (dos::identify_path(partner_.full_path, partner_now) != 0) {
    keep(copy_named(), "not deleted: its partner is gone since the search");
  } else if (!platform::unchanged_since(partner_now, f.partner_id)) {
    keep(copy_named(), "not deleted: its partner changed since the search");
  } else if (dos::delete_aside(aside) == 0) {
    return Outcome::kDeleted;
  } else {
    keep(copy_named(), *dos::failure_reason() ? with_reason("not deleted") : "not deleted: it changed since the search");
  }
  if (dos::put_back(aside) == 0) return Outcome::kKept;
  snprintf(kept_path_, sizeof kept_path_, "%s%s", copy_.dir_text, aside.name);
  std::string dir(aside.name, strcspn(aside.name, "\\"));
  keep(copy_named(), "its name was taken meanwhile: the copy is kept under it in " + dir + ", beside it");
  return Outcome::kKeptAside;
}

Outcome DeletionWalk::delete_copy(int p) {
  OpenPair f;
  Outcome outcome = open_and_compare(f, searched_size(p)) ? remove_compared(f) : Outcome::kKept;
  if (f.copy >= 0) dos::close(f.copy);
  if (f.partner >= 0) dos::close(f.partner);
  return outcome;
}

// Pair i leaves the table, and with it every later pair naming the deleted
// file on the same side; the others close up in order.
void DeletionWalk::close_gaps(int i) {
  pairs.remove_where([this, i](int k) {
    if (k <= i) return k == i;
    char name[kNameFieldBytes];
    pairs.read_name(copy_.side, k, name);
    return strcmp(name, copy_.name) == 0 && pairs.dir(copy_.side, k) == copy_.dir;
  });
}

int16_t DeletionWalk::run() {
  int answer = 0;
  int i = 0;
  while (i < pairs.count()) {
    int side;
    if (pairs.marked(kSource, i)) {
      side = kSource;
    } else if (pairs.marked(kTarget, i)) {
      side = kTarget;
    } else {
      ++i;
      continue;
    }
    take_copy(i, side, copy_);
    take_copy(i, 1 - side, partner_);
    answer = prompt(i, answer);
    if (answer == kAnswerNo) {
      answer = 0;
      ++i;
      continue;
    }
    if (answer == kAnswerQuit) break;
    kept_because_.clear();
    Outcome outcome = delete_copy(i);
    for (const auto& [path, why] : kept_because_) dos::notice_on(path.c_str(), why.c_str());
    if (outcome != Outcome::kDeleted) {
      report_delete_failed(outcome == Outcome::kKeptAside ? kept_path_ : copy_.full_path);
      ++i;
      continue;
    }
    close_gaps(i);
  }
  return pairs.count();
}

}  // namespace

int16_t delete_marked_copies() {
  DeletionWalk walk;
  return walk.run();
}
