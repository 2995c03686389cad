// Deletion of marked copies in whole sessions: the Yes/No/All/Quit walk, the
// compaction of the pair table, failures, and the checks that what is
// removed is the file just compared with a partner still there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "results_session.h"
#include "support/overlay.h"

using platform::key_char;
using platform::key_down;
using platform::key_enter;
using platform::key_esc;
using platform::key_home;
using platform::key_left;
using platform::key_right;
using platform::key_space;
using platform::key_tab;
using platform::ScriptedMachine;

namespace {

namespace fs = std::filesystem;

const std::string kBlank(34, ' ');

// The full path as the deletion builds it: the name keeps its blank fill.
std::string full_path(const std::string& dir_text, const std::string& name) {
  std::string padded = name;
  padded.resize(12, ' ');
  return dir_text + padded;
}

int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The failure report: the path in red centred on row 7, the line under it.
void expect_failure_report(const ScriptedMachine& m, const std::string& path) {
  int column = (80 - static_cast<int>(path.size())) / 2;
  EXPECT_EQ(test::text(m, column, 7, static_cast<int>(path.size())), path);
  EXPECT_EQ(m.screen().cell(column, 7).fg, 31);
  EXPECT_EQ(test::text(m, 23, 8, 34), "このファイルの削除に失敗しました。");
}

void expect_result_rows(const ScriptedMachine& m, const std::vector<std::string>& source,
                        const std::vector<std::string>& target) {
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(rs::list_row(m, 0, i), i < static_cast<int>(source.size()) ? source[i] : kBlank) << i;
    EXPECT_EQ(rs::list_row(m, 1, i), i < static_cast<int>(target.size()) ? target[i] : kBlank) << i;
  }
}

// Three pairs in a fixed order: C:\S (directory 1) holds A, B and C;
// C:\S\T1, C:\S\T1\T2 and C:\S\T1\T2\T3 (directories 2-4) hold one copy each.
struct Walk {
  Walk() {
    tree.file("S/A.TXT", "alpha");
    tree.file("S/B.TXT", "bravo!");
    tree.file("S/C.TXT", "charlie!!");
    tree.file("S/T1/A2.TXT", "alpha");
    tree.file("S/T1/T2/B2.TXT", "bravo!");
    tree.file("S/T1/T2/T3/C2.TXT", "charlie!!");
  }
  static std::string source(char c, bool marked) { return rs::pair_text(std::string(1, c) + ".TXT", size(c), marked); }
  static std::string target(char c) { return rs::pair_text(std::string(1, c) + "2.TXT", size(c), false); }
  static size_t size(char c) { return c == 'A' ? 5 : c == 'B' ? 6 : 9; }
  bool source_exists(char c) const { return tree.exists(std::string("S/") + c + ".TXT"); }

  test::TempTree tree;
};

std::vector<platform::Keystroke> walk_search() { return rs::search_keys({1}, {2, 3, 4}); }

// One pair: C:\S\A.TXT and C:\S\T\A2.TXT.
struct OnePair {
  OnePair() {
    tree.file("S/A.TXT", "same bytes");
    tree.file("S/T/A2.TXT", "same bytes");
  }
  test::TempTree tree;
};

TEST(Deletion, YesDeletesTheCopyAndTakesItsPairOut) {
  Walk w;
  ScriptedMachine m(test::drive_c(w.tree));
  m.keys(walk_search());
  m.keys({key_down(), key_space(), key_char('d')});
  m.action([&] {
    EXPECT_TRUE(rs::prompt_shown(m));
    EXPECT_EQ(test::text(m, 37, 6, 5), "C:\\S\\");
    EXPECT_EQ(test::text(m, 34, 7, 12), "B.TXT       ");
    EXPECT_EQ(test::text(m, 7, 9, 66),
              "このファイルを削除しますか？( [Y]:Yes  [N]:No  [A]:All  [Q]:Quit )");
  });
  m.key(key_char('y'));
  m.action([&] {
    EXPECT_TRUE(rs::on_result_screen(m));
    expect_result_rows(m, {Walk::source('A', false), Walk::source('C', false)},
                       {Walk::target('A'), Walk::target('C')});
    EXPECT_EQ(rs::cursor_row(m, 0), 0);
  });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(w.source_exists('B'));
  EXPECT_TRUE(w.source_exists('A'));
  EXPECT_TRUE(w.tree.exists("S/T1/T2/B2.TXT"));
}

// Every source copy marked with Home, then the answers typed at the prompts.
TEST(Deletion, AnswersOfTheWalk) {
  struct Case {
    const char* answers;
    const char* deleted;  // source files gone afterwards
    const char* left;     // source copies still listed, all still marked
  } cases[] = {
      {"q", "", "ABC"},     // Quit at the first prompt changes nothing
      {"nyq", "B", "AC"},   // No keeps A marked; Quit keeps C
      {"ynn", "A", "BC"},
      {"na", "BC", "A"},    // All deletes B and every later marked copy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    Walk w;
    ScriptedMachine m(test::drive_c(w.tree));
    m.keys(walk_search());
    m.keys({key_home(), key_char('d')});
    for (const char* a = c.answers; *a; ++a) m.key(key_char(*a));
    bool checked = false;
    m.action([&] {
      checked = true;
      EXPECT_TRUE(rs::on_result_screen(m));
      EXPECT_FALSE(rs::prompt_shown(m));
      std::vector<std::string> source, target;
      for (const char* l = c.left; *l; ++l) {
        source.push_back(Walk::source(*l, true));
        target.push_back(Walk::target(*l));
      }
      expect_result_rows(m, source, target);
      EXPECT_EQ(rs::cursor_row(m, 0), 0);
    });
    m.keys({key_esc(), key_esc()});
    EXPECT_EQ(test::run_futago(m), 0);
    EXPECT_TRUE(checked);
    for (char f : std::string("ABC")) {
      EXPECT_EQ(w.source_exists(f), std::string(c.deleted).find(f) == std::string::npos) << f;
    }
  }
}

// With All in force each later copy is shown as deleted before its
// deletion is tried; a failure is reported and All stays in force.
TEST(Deletion, AllGoesOnAfterAFailure) {
  Walk w;
  ScriptedMachine m(test::drive_c(w.tree));
  m.fail(ScriptedMachine::Op::kDelete, "B.TXT", platform::kDosAccessDenied, 1);
  m.keys(walk_search());
  m.keys({key_home(), key_char('d'), key_char('a')});
  const std::string deleted_line = test::sjis("このファイルを削除しました");
  m.action([&] {
    expect_failure_report(m, full_path("C:\\S\\", "B.TXT"));
    EXPECT_EQ(count(m.output(), deleted_line), 1);  // B's line, written before its deletion
  });
  m.key(key_enter());
  m.action([&] {
    EXPECT_EQ(count(m.output(), deleted_line), 2);
    expect_result_rows(m, {Walk::source('B', true)}, {Walk::target('B')});
  });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(w.source_exists('A'));
  EXPECT_TRUE(w.source_exists('B'));
  EXPECT_FALSE(w.source_exists('C'));
}

TEST(Deletion, ACopyRemovedMeanwhileIsReportedAndTheWalkGoesOn) {
  Walk w;
  ScriptedMachine m(test::drive_c(w.tree));
  m.keys(walk_search());
  m.keys({key_home(), key_char('d')});
  m.action([&] { fs::remove(w.tree.path("S/A.TXT")); });
  m.key(key_char('y'));
  m.action([&] { expect_failure_report(m, full_path("C:\\S\\", "A.TXT")); });
  m.key(key_enter());
  m.action([&] { EXPECT_EQ(test::text(m, 34, 7, 12), "B.TXT       "); });
  m.keys({key_char('y'), key_char('q')});
  m.action([&] {
    expect_result_rows(m, {Walk::source('A', true), Walk::source('C', true)},
                       {Walk::target('A'), Walk::target('C')});
  });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(w.source_exists('B'));
  EXPECT_TRUE(w.source_exists('C'));
}

// Pairs (X, X1), (Y, Y2), (X, X3): deleting X takes pairs 0 and 2 out, with
// pair 2's marked target copy, which is not offered.
TEST(Deletion, LaterPairsNamingTheDeletedFileLeave) {
  test::TempTree tree;
  tree.file("S/X.TXT", "xx");
  tree.file("S/Y.TXT", "yyy");
  tree.file("S/T1/X1.TXT", "xx");
  tree.file("S/T1/T2/Y2.TXT", "yyy");
  tree.file("S/T1/T2/T3/X3.TXT", "xx");
  ScriptedMachine m(test::drive_c(tree));
  m.keys(rs::search_keys({1}, {2, 3, 4}));
  m.keys({key_space(), key_right(), key_down(), key_space(), key_char('d'), key_char('y')});
  m.action([&] {
    EXPECT_FALSE(rs::prompt_shown(m));
    expect_result_rows(m, {rs::pair_text("Y.TXT", 3, false)}, {rs::pair_text("Y2.TXT", 3, false)});
  });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(tree.exists("S/X.TXT"));
  for (const char* f : {"S/Y.TXT", "S/T1/X1.TXT", "S/T1/T2/Y2.TXT", "S/T1/T2/T3/X3.TXT"}) {
    EXPECT_TRUE(tree.exists(f)) << f;
  }
}

// C:\S1\A.TXT and C:\S1\S2\A.TXT both pair with C:\S1\S2\T\B.TXT: the pair
// in the other directory stays when the first A goes.
TEST(Deletion, TheSameNameInAnotherDirectoryStays) {
  test::TempTree tree;
  tree.file("S1/A.TXT", "same");
  tree.file("S1/S2/A.TXT", "same");
  tree.file("S1/S2/T/B.TXT", "same");
  ScriptedMachine m(test::drive_c(tree));
  m.keys(rs::search_keys({1, 2}, {3}));
  m.keys({key_space(), key_char('d'), key_char('y')});
  m.action([&] {
    expect_result_rows(m, {rs::pair_text("A.TXT", 4, false)}, {rs::pair_text("B.TXT", 4, false)});
    EXPECT_EQ(rs::bg(m, 0, 6), 46);  // the pair lives in directory 2
  });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(tree.exists("S1/A.TXT"));
  EXPECT_TRUE(tree.exists("S1/S2/A.TXT"));
}

// Pairs (A, B) and (C, B): deleting B through pair 1 leaves pair 0 listed;
// A, whose listed partner is gone, is then refused.
TEST(Deletion, AnEarlierPairStaysButItsCopyIsNotDeletedWithoutItsPartner) {
  test::TempTree tree;
  tree.file("S1/A.TXT", "same");
  tree.file("S1/S2/C.TXT", "same");
  tree.file("S1/S2/T/B.TXT", "same");
  ScriptedMachine m(test::drive_c(tree));
  m.keys(rs::search_keys({1, 2}, {3}));
  m.keys({key_right(), key_down(), key_space(), key_char('d')});
  m.action([&] { EXPECT_EQ(test::text(m, 34, 6, 11), "C:\\S1\\S2\\T\\"); });
  m.key(key_char('y'));
  m.action([&] {
    expect_result_rows(m, {rs::pair_text("A.TXT", 4, false)}, {rs::pair_text("B.TXT", 4, false)});
  });
  m.keys({key_left(), key_space(), key_char('d'), key_char('y')});
  m.action([&] { expect_failure_report(m, full_path("C:\\S1\\", "A.TXT")); });
  m.key(key_enter());
  m.action([&] {
    expect_result_rows(m, {rs::pair_text("A.TXT", 4, true)}, {rs::pair_text("B.TXT", 4, false)});
  });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(tree.exists("S1/S2/T/B.TXT"));
  EXPECT_TRUE(tree.exists("S1/A.TXT"));
  EXPECT_TRUE(tree.exists("S1/S2/C.TXT"));
}

// The partner changed, vanished or became the copy itself after the search:
// the copy stays, reported like a refused deletion, still marked.
TEST(Deletion, TheCopyGoesOnlyWhileItsPartnerIsStillAnEqualFile) {
  struct Case {
    const char* what;
    void (*change)(const test::TempTree&);
  } cases[] = {
      {"changed", [](const test::TempTree& t) { t.file("S/T/A2.TXT", "same byteZ"); }},
      {"removed", [](const test::TempTree& t) { fs::remove(t.path("S/T/A2.TXT")); }},
      {"now the same file",
       [](const test::TempTree& t) {
         fs::remove(t.path("S/T/A2.TXT"));
         fs::create_hard_link(t.path("S/A.TXT"), t.path("S/T/A2.TXT"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnePair p;
    ScriptedMachine m(test::drive_c(p.tree));
    m.keys(rs::search_keys({1}, {2}));
    m.keys({key_space(), key_char('d')});
    m.action([&] { c.change(p.tree); });
    m.key(key_char('y'));
    bool reported = false;
    m.action([&] {
      reported = true;
      expect_failure_report(m, full_path("C:\\S\\", "A.TXT"));
    });
    m.key(key_enter());
    m.action([&] { EXPECT_EQ(rs::list_row(m, 0, 0), rs::pair_text("A.TXT", 10, true)); });
    m.keys({key_esc(), key_esc()});
    EXPECT_EQ(test::run_futago(m), 0);
    EXPECT_TRUE(reported);
    EXPECT_EQ(p.tree.read("S/A.TXT"), "same bytes");
  }
}

// Rewrites a file in place: the same inode, new bytes of the same length.
void overwrite(const std::string& host, const std::string& contents) {
  std::fstream f(host, std::ios::in | std::ios::out | std::ios::binary);
  f << contents;
}

// A file to put in another's place, in the same directory.
void replace(const test::TempTree& t, const std::string& relative, const std::string& contents) {
  t.file(relative + ".new", contents);
  fs::rename(t.path(relative + ".new"), t.path(relative));
}

std::vector<std::string> temporary_names(const test::TempTree& t, const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(t.path(dir))) {
    std::string name = e.path().filename().string();
    if (name.find(".futago-delete-") != std::string::npos) out.push_back(name);
  }
  return out;
}

// One pair whose files were last written long ago, so that any write now
// shows in their times.
struct OldPair : OnePair {
  OldPair() {
    for (const char* f : {"S/A.TXT", "S/T/A2.TXT"}) {
      fs::last_write_time(tree.path(f), fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    }
  }
};

// The report of a copy kept is on the screen: Enter, and the copy stays
// listed and marked; then the run, to its end with status 0.
void expect_kept_after_report(ScriptedMachine& m, const std::string& reported_path) {
  bool reported = false;
  m.action([&m, reported_path, &reported] {
    reported = true;
    expect_failure_report(m, reported_path);
  });
  m.key(key_enter());
  m.action([&m] { EXPECT_EQ(rs::list_row(m, 0, 0), rs::pair_text("A.TXT", 10, true)); });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_TRUE(reported);
}

// Y, and the copy stays: reported, listed and marked; then the run, to its
// end with status 0.
void expect_kept(ScriptedMachine& m, const std::string& reported_path) {
  m.key(key_char('y'));
  expect_kept_after_report(m, reported_path);
}

// Whatever happens to the two files between their comparison and the
// copy's removal, only the file compared goes, and only while its partner
// is the file compared: otherwise the copy's name holds what it held.
TEST(Deletion, WhatIsRemovedIsTheFileCompared) {
  struct Case {
    const char* what;
    void (*change)(const test::TempTree&);
    const char* copy_after;
  } cases[] = {
      {"the copy replaced by another file", [](const test::TempTree& t) { replace(t, "S/A.TXT", "other byte"); },
       "other byte"},
      {"the copy written to", [](const test::TempTree& t) { overwrite(t.path("S/A.TXT"), "same byteX"); },
       "same byteX"},
      {"the partner gone", [](const test::TempTree& t) { fs::remove(t.path("S/T/A2.TXT")); }, "same bytes"},
      {"the partner replaced by an equal file",
       [](const test::TempTree& t) { replace(t, "S/T/A2.TXT", "same bytes"); }, "same bytes"},
      {"the partner written to", [](const test::TempTree& t) { overwrite(t.path("S/T/A2.TXT"), "same byteZ"); },
       "same bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OldPair p;
    ScriptedMachine m(test::drive_c(p.tree));
    m.before(ScriptedMachine::Op::kSetAside, "A.TXT", [&] { c.change(p.tree); });
    m.keys(rs::search_keys({1}, {2}));
    m.keys({key_space(), key_char('d')});
    expect_kept(m, full_path("C:\\S\\", "A.TXT"));
    EXPECT_EQ(p.tree.read("S/A.TXT"), c.copy_after);
    EXPECT_EQ(temporary_names(p.tree, "S"), std::vector<std::string>{});
  }
}

// The copy moved aside did not pass its check, and another file took its
// name meanwhile: both stay, the copy in its directory aside, reported.
TEST(Deletion, ACopyWhoseNameWasTakenKeepsItsTemporaryName) {
  OnePair p;
  ScriptedMachine m(test::drive_c(p.tree));
  m.before(ScriptedMachine::Op::kSetAside, "A.TXT", [&] { fs::remove(p.tree.path("S/T/A2.TXT")); });
  m.before(ScriptedMachine::Op::kPutBack, "A.TXT", [&] { p.tree.file("S/A.TXT", "newcomer"); });
  m.keys(rs::search_keys({1}, {2}));
  m.keys({key_space(), key_char('d')});
  const std::string aside = "A.TXT.futago-delete-" + std::to_string(getpid());
  expect_kept(m, "C:\\S\\" + aside + "\\A.TXT");
  EXPECT_EQ(p.tree.read("S/A.TXT"), "newcomer");
  EXPECT_EQ(p.tree.read("S/" + aside + "/A.TXT"), "same bytes");
}

// A copy kept is told why outside the screen, while its report is shown:
// what changed or went, and where, named by its path.
TEST(Deletion, AKeptCopyIsToldWhy) {
  const std::string aside = "A.TXT.futago-delete-" + std::to_string(getpid());
  struct Case {
    const char* what;
    std::function<void(ScriptedMachine&, const test::TempTree&)> arrange;  // before Y
    std::vector<std::string> notices;
    std::string reported = {};  // the path the report shows, when not the copy's own
  } cases[] = {
      {"the partner gone", [](ScriptedMachine&, const test::TempTree& t) { fs::remove(t.path("S/T/A2.TXT")); },
       {"C:\\S\\A.TXT: not deleted: its partner is gone since the search"}},
      {"the partner longer", [](ScriptedMachine&, const test::TempTree& t) { t.file("S/T/A2.TXT", "same bytes!"); },
       {"C:\\S\\A.TXT: not deleted: its partner changed since the search"}},
      {"the copy longer", [](ScriptedMachine&, const test::TempTree& t) { t.file("S/A.TXT", "same bytes!"); },
       {"C:\\S\\A.TXT: not deleted: it changed since the search"}},
      {"the partner written to after the comparison",
       [](ScriptedMachine& m, const test::TempTree& t) {
         m.before(ScriptedMachine::Op::kSetAside, "A.TXT", [&t] { overwrite(t.path("S/T/A2.TXT"), "same byteZ"); });
       },
       {"C:\\S\\A.TXT: not deleted: its partner changed since the search"}},
      {"the copy replaced after the comparison",
       [](ScriptedMachine& m, const test::TempTree& t) {
         m.before(ScriptedMachine::Op::kSetAside, "A.TXT", [&t] { replace(t, "S/A.TXT", "other byte"); });
       },
       {"C:\\S\\A.TXT: not deleted: it changed since the search"}},
      {"the partner now the same file",
       [](ScriptedMachine&, const test::TempTree& t) {
         fs::remove(t.path("S/T/A2.TXT"));
         fs::create_hard_link(t.path("S/A.TXT"), t.path("S/T/A2.TXT"));
       },
       {"C:\\S\\A.TXT: not deleted: its partner is the same file"}},
      {"the directory refusing",
       [](ScriptedMachine& m, const test::TempTree&) {
         m.fail(ScriptedMachine::Op::kSetAside, "A.TXT", platform::kDosAccessDenied, 1, EACCES);
       },
       {"C:\\S: not deleted: its copy cannot be set aside in this directory: Permission denied"}},
      {"the name taken meanwhile",
       [](ScriptedMachine& m, const test::TempTree& t) {
         m.before(ScriptedMachine::Op::kSetAside, "A.TXT", [&t] { fs::remove(t.path("S/T/A2.TXT")); });
         m.before(ScriptedMachine::Op::kPutBack, "A.TXT", [&t] { t.file("S/A.TXT", "newcomer"); });
       },
       {"C:\\S\\A.TXT: not deleted: its partner is gone since the search",
        "C:\\S\\A.TXT: its name was taken meanwhile: the copy is kept under it in " + aside + ", beside it"},
       "C:\\S\\" + aside + "\\A.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OldPair p;
    ScriptedMachine m(test::drive_c(p.tree));
    m.keys(rs::search_keys({1}, {2}));
    m.keys({key_space(), key_char('d')});
    m.action([&] { c.arrange(m, p.tree); });
    m.key(key_char('y'));
    m.action([&] { EXPECT_EQ(m.notices(), c.notices); });
    expect_kept_after_report(m, c.reported.empty() ? full_path("C:\\S\\", "A.TXT") : c.reported);
  }
}

// A watcher renames another file onto whatever futago makes beside the copy
// the moment before it is unlinked: that file is never what goes, and the
// copy compared goes only as itself.
TEST(Deletion, NoFileRenamedOntoTheTemporaryNameIsUnlinked) {
  OnePair p;
  p.tree.file("X.DAT", "never compared");
  ScriptedMachine m(test::drive_c(p.tree));
  m.before(ScriptedMachine::Op::kDelete, "A.TXT", [&] {
    for (const std::string& name : temporary_names(p.tree, "S")) {
      std::error_code refused;
      fs::rename(p.tree.path("X.DAT"), p.tree.path("S/" + name), refused);
    }
  });
  m.keys(rs::search_keys({1}, {2}));
  m.keys({key_space(), key_char('d'), key_char('y')});
  m.action([&] { EXPECT_EQ(test::text(m, 19, 7, 42), "重複ファイルのレコード数が０になりました。"); });
  m.keys({key_char('n'), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_EQ(p.tree.read("X.DAT"), "never compared");
  EXPECT_FALSE(p.tree.exists("S/A.TXT"));
  EXPECT_EQ(p.tree.read("S/T/A2.TXT"), "same bytes");
  EXPECT_EQ(temporary_names(p.tree, "S"), std::vector<std::string>{});
}

// SIGTERM while a copy is set aside, under All: futago ends once that copy
// is deleted, or back under its own name when it may not go; no name of
// futago's own is left, and no later copy is touched.
TEST(DeletionDeathTest, AnEndingSignalLetsTheCopyInHandFinish) {
  struct Case {
    const char* what;
    ScriptedMachine::Op signalled_before;
    bool partner_gone;
    bool b_deleted;
  } cases[] = {
      {"while the copy is deleted", ScriptedMachine::Op::kDelete, false, true},
      {"while the copy goes back", ScriptedMachine::Op::kPutBack, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Walk w;
    EXPECT_EXIT(
        {
          ScriptedMachine m(test::drive_c(w.tree));
          if (c.partner_gone) {
            m.before(ScriptedMachine::Op::kSetAside, "B.TXT", [&] { fs::remove(w.tree.path("S/T1/T2/B2.TXT")); });
          }
          m.before(c.signalled_before, "B.TXT", [] { ::kill(::getpid(), SIGTERM); });
          m.keys(walk_search());
          m.keys({key_home(), key_char('d'), key_char('a')});
          test::run_futago(m);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_FALSE(w.source_exists('A'));
    EXPECT_EQ(w.source_exists('B'), !c.b_deleted);
    EXPECT_TRUE(w.source_exists('C'));
    EXPECT_EQ(temporary_names(w.tree, "S"), std::vector<std::string>{});
  }
}

// A read-only copy whose deletion fails keeps its permissions.
TEST(Deletion, AFailedDeletionLeavesAReadOnlyCopyAsItWas) {
  for (ScriptedMachine::Op refused : {ScriptedMachine::Op::kSetAside, ScriptedMachine::Op::kDelete}) {
    SCOPED_TRACE(refused == ScriptedMachine::Op::kDelete ? "unlink refused" : "move refused");
    OnePair p;
    p.tree.chmod("S/A.TXT", 0444);
    ScriptedMachine m(test::drive_c(p.tree));
    m.fail(refused, "A.TXT");
    m.keys(rs::search_keys({1}, {2}));
    m.keys({key_space(), key_char('d')});
    expect_kept(m, full_path("C:\\S\\", "A.TXT"));
    struct stat st {};
    ASSERT_EQ(lstat(p.tree.path("S/A.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(temporary_names(p.tree, "S"), std::vector<std::string>{});
  }
}

// After the search an overlay comes to show C:\S beneath C:\T: the partner
// is then the copy itself under another device, and is not deleted as its
// own copy.
TEST(Deletion, AFileSeenTwiceThroughAnOverlayIsNotItsOwnCopy) {
  std::string refused = test::Overlay::refused();
  if (!refused.empty()) GTEST_SKIP() << "no overlay here: " << refused;
  test::TempTree tree;
  tree.file("S/A.TXT", "same bytes");
  tree.file("T/A.TXT", "same bytes");
  std::vector<std::string> order = rs::listing(tree, "C:", true);
  int s = static_cast<int>(std::find(order.begin(), order.end(), "S") - order.begin()) + 1;
  int t = static_cast<int>(std::find(order.begin(), order.end(), "T") - order.begin()) + 1;
  test::Overlay overlay;
  ScriptedMachine m(test::drive_c(tree));
  m.keys(rs::search_keys({s}, {t}));
  m.keys({key_space(), key_char('d')});
  m.action([&] { ASSERT_TRUE(overlay.mount(tree.path("S"), tree.path("T"))) << overlay.why(); });
  expect_kept(m, full_path("C:\\S\\", "A.TXT"));
  EXPECT_EQ(tree.read("S/A.TXT"), "same bytes");
}

// At the prompt, C:\U has become an overlay's upper directory and C:\M
// its merged view, where a lower file was then copied up by a write: the
// two names are one file, whose inode numbers differ, and neither is
// deleted as a copy of the other: whether the layers were given by
// absolute paths, by paths relative to the directory above, or relative to
// a directory from which they cannot be found again.
TEST(Deletion, AnOverlaysUpperFileIsNotACopyOfItsMergedView) {
  std::string refused = test::Overlay::refused();
  if (!refused.empty()) GTEST_SKIP() << "no overlay here: " << refused;
  struct Mount {
    const char* what;
    bool (*mount)(test::Overlay&, const test::TempTree&);
  } mounts[] = {
      {"by absolute paths",
       [](test::Overlay& o, const test::TempTree& t) {
         return o.mount(t.path("L"), t.path("U"), t.path("W"), t.path("M"));
       }},
      {"from the directory above",
       [](test::Overlay& o, const test::TempTree& t) { return o.mount_from(t.root(), "L", "U", "W", t.path("M")); }},
      {"from elsewhere",
       [](test::Overlay& o, const test::TempTree& t) {
         t.dir("E/X");
         return o.mount_from(t.path("E/X"), "../../L", "../../U", "../../W", t.path("M"));
       }},
  };
  for (const Mount& how : mounts) {
    SCOPED_TRACE(how.what);
    test::TempTree tree;
    for (const char* d : {"L", "W"}) tree.dir(d);
    tree.file("U/A.TXT", "same bytes");
    tree.file("M/A.TXT", "same bytes");
    test::Overlay overlay;
    ScriptedMachine m(test::drive_c(tree));
    m.keys(rs::search_keys({3}, {2}));
    m.keys({key_space(), key_char('d')});
    m.action([&] {
      fs::remove(tree.path("U/A.TXT"));
      fs::remove(tree.path("M/A.TXT"));
      tree.file("L/A.TXT", "old bytes");
      ASSERT_TRUE(how.mount(overlay, tree)) << overlay.why();
      overwrite(tree.path("M/A.TXT"), "same bytes");
    });
    expect_kept(m, full_path("C:\\U\\", "A.TXT"));
    EXPECT_EQ(tree.read("M/A.TXT"), "same bytes");
    EXPECT_EQ(tree.read("U/A.TXT"), "same bytes");
  }
}

// At the prompt, drive D's directory is moved away and a link to another
// directory, with an equal file of the copy's name, takes its place: the
// drive is not that directory, and nothing outside the drives is touched.
TEST(Deletion, ADriveWhoseRootWasSwappedForALinkDeletesNothing) {
  test::TempTree tree;
  tree.file("A/P.TXT", "same bytes");
  tree.file("B/P.TXT", "same bytes");
  tree.file("S/fake/P.TXT", "same bytes");
  ScriptedMachine::Options o;
  o.drives = {{'C', tree.path("A")}, {'D', tree.path("B")}};
  o.current_dir = tree.path("A");
  ScriptedMachine m(o);
  m.keys({key_space(), key_tab(), key_char('l'), key_char('d'), key_space(), key_tab(), key_char('g')});
  m.keys({key_right(), key_space(), key_char('d')});
  m.action([&] {
    fs::rename(tree.path("B"), tree.path("S/Broot"));
    fs::create_directory_symlink(tree.path("S/fake"), tree.path("B"));
  });
  m.key(key_char('y'));
  m.action([&] { expect_failure_report(m, full_path("D:\\", "P.TXT")); });
  m.keys({key_enter(), key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_EQ(tree.read("S/fake/P.TXT"), "same bytes");
  EXPECT_EQ(tree.read("S/Broot/P.TXT"), "same bytes");
  EXPECT_EQ(tree.read("A/P.TXT"), "same bytes");
  EXPECT_EQ(temporary_names(tree, "S/fake"), std::vector<std::string>{});
}

// Drives C and D on one directory holding two equal files: the search pairs
// C:\F1 with D:\F2 and C:\F2 with D:\F1. Deleting both target copies would
// remove the two files; the second deletion is refused, its partner C:\F2
// being the file the first one removed.
TEST(Deletion, TheLastCopyIsNeverDeleted) {
  test::TempTree tree;
  tree.file("A.TXT", "twin");
  tree.file("B.TXT", "twin");
  std::vector<std::string> order = rs::listing(tree, "C:", false);
  ASSERT_EQ(order.size(), 2u);
  ScriptedMachine::Options o = test::drive_c(tree);
  o.drives['D'] = tree.root();
  ScriptedMachine m(o);
  m.keys({key_space(), key_tab(), key_char('l'), key_char('d'), key_space(), key_tab(),
          key_char('g')});
  m.action([&] {
    expect_result_rows(m, {rs::pair_text(order[0], 4, false), rs::pair_text(order[1], 4, false)},
                       {rs::pair_text(order[1], 4, false), rs::pair_text(order[0], 4, false)});
  });
  m.keys({key_right(), key_space(), key_space(), key_char('d')});
  m.action([&] { EXPECT_EQ(test::text(m, 34, 7, 12), full_path("", order[1])); });
  m.key(key_char('y'));
  m.action([&] { EXPECT_EQ(test::text(m, 34, 7, 12), full_path("", order[0])); });
  m.key(key_char('y'));
  m.action([&] { expect_failure_report(m, full_path("D:\\", order[0])); });
  m.key(key_enter());
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(tree.exists(order[1]));
  EXPECT_EQ(tree.read(order[0]), "twin");
}

TEST(Deletion, AReadOnlyCopyIsDeleted) {
  OnePair p;
  p.tree.chmod("S/A.TXT", 0444);
  ScriptedMachine m(test::drive_c(p.tree));
  m.keys(rs::search_keys({1}, {2}));
  m.keys({key_space(), key_char('d'), key_char('y'), key_char('n')});
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(p.tree.exists("S/A.TXT"));
  EXPECT_TRUE(p.tree.exists("S/T/A2.TXT"));
}

TEST(Deletion, AFileInADrivesRoot) {
  test::TempTree tree;
  tree.file("R.TXT", "root file");
  tree.file("T/R2.TXT", "root file");
  ScriptedMachine m(test::drive_c(tree));
  m.keys(rs::search_keys({0}, {1}));
  m.keys({key_space(), key_char('d')});
  m.action([&] {
    EXPECT_EQ(test::text(m, 38, 6, 3), "C:\\");
    EXPECT_EQ(test::text(m, 34, 7, 12), "R.TXT       ");
  });
  m.keys({key_char('y'), key_char('n'), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(tree.exists("R.TXT"));
  EXPECT_TRUE(tree.exists("T/R2.TXT"));
}

// A directory text wider than the screen starts in column 1 of row 6, as a
// long path does in the failure report, instead of wherever the cursor was.
TEST(Deletion, ALongDirectoryTextStartsAtTheLeftEdge) {
  test::TempTree tree;
  std::string deep;
  for (char c = 'A'; c <= 'J'; ++c) deep += std::string(8, c) + "/";
  tree.file(deep + "X.TXT", "deep copy");
  tree.file(deep.substr(0, deep.size() - 9) + "Y.TXT", "deep copy");  // in the parent
  ScriptedMachine m(test::drive_c(tree));
  m.keys(rs::search_keys({10}, {9}));
  m.keys({key_space(), key_char('d')});
  m.action([&] {
    EXPECT_EQ(test::text(m, 1, 6, 21), "C:\\AAAAAAAA\\BBBBBBBB\\");
    EXPECT_TRUE(rs::prompt_shown(m));
  });
  m.keys({key_char('q'), key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
}

// A copy that became a symbolic link to an equal file outside the drive is
// neither followed nor removed.
TEST(Deletion, ALinkInPlaceOfTheCopyIsLeftAlone) {
  OnePair p;
  test::TempTree outside;
  outside.file("A.TXT", "same bytes");
  ScriptedMachine m(test::drive_c(p.tree));
  m.keys(rs::search_keys({1}, {2}));
  m.keys({key_space(), key_char('d')});
  m.action([&] {
    fs::remove(p.tree.path("S/A.TXT"));
    fs::create_symlink(outside.path("A.TXT"), p.tree.path("S/A.TXT"));
  });
  m.key(key_char('y'));
  m.action([&] { expect_failure_report(m, full_path("C:\\S\\", "A.TXT")); });
  m.keys({key_enter(), key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_TRUE(fs::is_symlink(p.tree.path("S/A.TXT")));
  EXPECT_EQ(outside.read("A.TXT"), "same bytes");
  EXPECT_TRUE(p.tree.exists("S/T/A2.TXT"));
}

// Keys that came in one read (a burst, a key held down) answer at most the
// prompt already shown: the next prompt waits for a key typed after it.
TEST(Deletion, KeysTypedBeforeAPromptNeverAnswerIt) {
  Walk w;
  ScriptedMachine m(test::drive_c(w.tree));
  m.keys(walk_search());
  m.keys({key_home(), key_char('d')});
  m.action([&] {
    ASSERT_TRUE(rs::prompt_shown(m));
    for (int i = 0; i < 3; ++i) m.type_ahead(key_char('y'));
  });
  m.action([&] {
    EXPECT_TRUE(rs::prompt_shown(m));
    EXPECT_FALSE(w.source_exists('A'));
    EXPECT_TRUE(w.source_exists('B'));
  });
  m.key(key_char('q'));
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(w.source_exists('A'));
  EXPECT_TRUE(w.source_exists('B'));
  EXPECT_TRUE(w.source_exists('C'));
}

// F7 comes as a zero and then its scan code 65, the letter A.
TEST(Deletion, AFunctionKeyAtThePromptIsNoAnswer) {
  OnePair p;
  ScriptedMachine m(test::drive_c(p.tree));
  m.keys(rs::search_keys({1}, {2}));
  m.keys({key_space(), key_char('d'), platform::key_function(7)});
  m.action([&] {
    EXPECT_TRUE(rs::prompt_shown(m));
    EXPECT_TRUE(p.tree.exists("S/A.TXT"));
  });
  m.key(key_char('n'));
  m.action([&] { EXPECT_EQ(rs::list_row(m, 0, 0), rs::pair_text("A.TXT", 10, true)); });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_TRUE(p.tree.exists("S/A.TXT"));
}

// After the last pair is deleted: the question, then Y searches again and
// every other answer goes back to the main screen.
TEST(Deletion, EmptyingTheTableAsksWhetherToSearchAgain) {
  struct Case {
    char answer;
    bool new_pair;   // an action adds a duplicate before the answer
    const char* then;  // "main", "result" or "none found"
  } cases[] = {
      {'n', false, "main"}, {'a', false, "main"}, {'q', false, "main"},
      {'y', true, "result"}, {'y', false, "none found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.answer) + " " + c.then);
    OnePair p;
    ScriptedMachine m(test::drive_c(p.tree));
    m.keys(rs::search_keys({1}, {2}));
    m.keys({key_space(), key_char('d'), key_char('y')});
    m.action([&] {
      EXPECT_EQ(test::text(m, 19, 7, 42), "重複ファイルのレコード数が０になりました。");
      EXPECT_EQ(test::text(m, 22, 9, 36), "再検索を実行しますか？  [Y]es / [N]o");
      if (c.new_pair) {
        p.tree.file("S/N.TXT", "new pair");
        p.tree.file("S/T/N2.TXT", "new pair");
      }
    });
    m.key(key_char(c.answer));
    std::string seen;
    m.action([&] {
      if (rs::on_main_screen(m)) seen = "main";
      if (rs::on_result_screen(m)) {
        seen = "result";
        expect_result_rows(m, {rs::pair_text("N.TXT", 8, false)}, {rs::pair_text("N2.TXT", 8, false)});
      }
      if (test::row(m, 7).find("重複するファイルが見つかりませんでした。") != std::string::npos) {
        seen = "none found";
      }
    });
    if (std::string(c.then) == "none found") {
      m.key(key_enter());
      m.action([&] { EXPECT_TRUE(rs::on_main_screen(m)); });
    }
    if (std::string(c.then) == "result") m.key(key_esc());
    m.key(key_esc());
    EXPECT_EQ(test::run_futago(m), 0);
    EXPECT_EQ(seen, c.then);
    EXPECT_FALSE(p.tree.exists("S/A.TXT"));
  }
}

}  // namespace
