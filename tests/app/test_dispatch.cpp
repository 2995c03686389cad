#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "search/pair_table.h"
#include "state/shared_state.h"
#include "support/session.h"

namespace {

using platform::Keystroke;
using platform::ScriptedMachine;
using test::TempTree;

// What one screen shows while the program waits for a key.
enum class Screen { kMain, kResult, kSameDirectory, kNoDuplicates, kSourceNotSelected, kTargetNotSelected, kOther };

const char* name_of(Screen s) {
  switch (s) {
    case Screen::kMain: return "main";
    case Screen::kResult: return "result";
    case Screen::kSameDirectory: return "same directory";
    case Screen::kNoDuplicates: return "no duplicates";
    case Screen::kSourceNotSelected: return "source not selected";
    case Screen::kTargetNotSelected: return "target not selected";
    case Screen::kOther: return "other";
  }
  return "";
}

bool has(const std::string& row, const char* text) { return row.find(text) != std::string::npos; }

Screen screen_of(const ScriptedMachine& m) {
  std::string r2 = test::row(m, 2);
  std::string r6 = test::row(m, 6);
  std::string r7 = test::row(m, 7);
  if (has(r6, "同一ドライブの同一ディレクトリが検索対象に含まれています。") &&
      has(r7, "このような検索をする場合は、１対１で指定してください。")) {
    return Screen::kSameDirectory;
  }
  if (has(r6, "【報告します】")) {
    if (has(r7, "重複するファイルが見つかりませんでした。")) return Screen::kNoDuplicates;
    if (has(r7, "検索元ディレクトリが選択されていません。")) return Screen::kSourceNotSelected;
    if (has(r7, "検索先ディレクトリが選択されていません。")) return Screen::kTargetNotSelected;
    return Screen::kOther;
  }
  if (has(r2, "検索元側重複ファイル")) return Screen::kResult;
  if (has(r2, "検索元ディレクトリ") && has(r2, "検索先ディレクトリ")) return Screen::kMain;
  return Screen::kOther;
}

// The main screen's cursor is on the root of the focused pane: marks the
// list numbers given (ascending) with Space, which moves down.
void mark_keys(std::vector<Keystroke>& k, const std::vector<int>& dirs) {
  int cursor = 0;
  for (int d : dirs) {
    for (; cursor < d; ++cursor) k.push_back(platform::key_down());
    k.push_back(platform::key_space());
    ++cursor;
  }
}

struct Seen {
  Screen screen;
  bool searched;
  int pairs;
};

// Drive C holds A and B, each with two identical files, and all four files
// are equal: a single-directory search over either finds one pair, a cross
// search between them four. Drive D holds the same.
void duplicate_tree(const TempTree& t) {
  for (const char* f : {"A/X1.TXT", "A/X2.TXT", "B/Y1.TXT", "B/Y2.TXT"}) t.file(f, "duplicate");
}

class DispatchSession {
 public:
  DispatchSession() {
    duplicate_tree(c_);
    duplicate_tree(d_);
    ScriptedMachine::Options o = test::drive_c(c_);
    o.drives['D'] = d_.root();
    m_ = std::make_unique<ScriptedMachine>(o);
  }

  ScriptedMachine& m() { return *m_; }
  void keys(const std::vector<Keystroke>& k) { m_->keys(k); }
  void key(Keystroke k) { m_->key(k); }

  // The target pane changes to drive D; the focus goes back to the source.
  void target_on_d() { keys({platform::key_tab(), platform::key_char('l'), platform::key_char('d'), platform::key_tab()}); }
  void mark_source(const std::vector<int>& dirs) {
    std::vector<Keystroke> k;
    mark_keys(k, dirs);
    keys(k);
  }
  void mark_target(const std::vector<int>& dirs) {
    std::vector<Keystroke> k{platform::key_tab()};
    mark_keys(k, dirs);
    k.push_back(platform::key_tab());
    keys(k);
  }
  // Records what is shown, then leaves it with the key it takes.
  void look_and_leave(Keystroke leave) {
    m_->action([this] { seen_.push_back({screen_of(*m_), searched_, pairs.count()}); });
    key(leave);
  }
  // G, then the screens expected after it, each left with its own key;
  // the main screen at the end is left with Esc, which ends the program.
  void search_through(const std::vector<Screen>& screens) {
    // A search lists the files of the marked directories; a report lists
    // nothing.
    m_->action([this] {
      searched_ = false;
      m_->before(ScriptedMachine::Op::kFind, "", [this] { searched_ = true; });
    });
    key(platform::key_char('g'));
    for (Screen s : screens) {
      look_and_leave(s == Screen::kMain || s == Screen::kResult ? platform::key_esc() : platform::key_enter());
    }
  }
  int run() { return test::run_futago(*m_); }
  const std::vector<Seen>& seen() const { return seen_; }

 private:
  TempTree c_;
  TempTree d_;
  std::unique_ptr<ScriptedMachine> m_;
  std::vector<Seen> seen_;
  bool searched_ = false;
};

struct Row {
  const char* name;
  bool target_on_d;
  std::vector<int> source;
  std::vector<int> target;
  std::vector<Screen> screens;
  bool searched;  // whether a search ran before the first screen after G
  int pairs;      // pair count then, which tells the two searches apart
};

class DecisionTable : public ::testing::TestWithParam<Row> {};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

TEST_P(DecisionTable, ShowsTheScreensOfItsRow) {
  const Row& r = GetParam();
  DispatchSession s;
  if (r.target_on_d) s.target_on_d();
  s.mark_source(r.source);
  s.mark_target(r.target);
  s.search_through(r.screens);
  EXPECT_EQ(s.run(), 0);
  std::vector<std::string> got;
  for (const Seen& seen : s.seen()) got.push_back(name_of(seen.screen));
  std::vector<std::string> want;
  for (Screen x : r.screens) want.push_back(name_of(x));
  EXPECT_EQ(got, want);
  ASSERT_FALSE(s.seen().empty());
  EXPECT_EQ(s.seen()[0].searched, r.searched);
  EXPECT_EQ(s.seen()[0].pairs, r.pairs);
}

using S = Screen;
INSTANTIATE_TEST_SUITE_P(
    Rows, DecisionTable,
    ::testing::Values(
        Row{"two_drives_no_source_marks", true, {}, {1}, {S::kSourceNotSelected, S::kMain}, false, 0},
        Row{"two_drives_no_target_marks", true, {1}, {}, {S::kTargetNotSelected, S::kMain}, false, 0},
        Row{"two_drives_same_index_cross", true, {1}, {1}, {S::kResult, S::kMain}, true, 4},
        Row{"two_drives_nothing_found", true, {0}, {0}, {S::kNoDuplicates, S::kMain}, true, 0},
        Row{"one_drive_one_dir_alone_on_both", false, {1}, {1}, {S::kResult, S::kMain}, true, 1},
        Row{"one_drive_same_dir_plus_source", false, {1, 2}, {1},
            {S::kSameDirectory, S::kNoDuplicates, S::kMain}, false, 0},
        Row{"one_drive_same_dir_plus_target", false, {1}, {1, 2},
            {S::kSameDirectory, S::kNoDuplicates, S::kMain}, false, 0},
        Row{"one_drive_two_dirs_on_both", false, {1, 2}, {1, 2},
            {S::kSameDirectory, S::kNoDuplicates, S::kMain}, false, 0},
        Row{"one_drive_no_marks", false, {}, {}, {S::kSourceNotSelected, S::kMain}, false, 0},
        Row{"one_drive_target_marks_only", false, {}, {1}, {S::kSourceNotSelected, S::kMain}, false, 0},
        Row{"one_drive_source_marks_only", false, {1}, {}, {S::kTargetNotSelected, S::kMain}, false, 0},
        Row{"one_drive_other_dirs_cross", false, {1}, {2}, {S::kResult, S::kMain}, true, 4},
        Row{"one_drive_cross_finds_nothing", false, {0}, {1}, {S::kNoDuplicates, S::kMain}, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct MainView {
  std::vector<std::string> rows;
  int16_t side;
  PaneState panes[2];
};

MainView view_of(const ScriptedMachine& m) {
  MainView v;
  for (int r = 1; r <= 24; ++r) v.rows.push_back(test::row(m, r));
  v.side = current_side;
  memcpy(v.panes, pane, sizeof pane);
  return v;
}

// Focus on the target pane, cursors away from the roots: after the result
// screen the main screen is the same, messages blank, marks kept.
TEST(Dispatch, TheMainScreenComesBackAsItWasAfterTheResultScreen) {
  DispatchSession s;
  s.mark_source({1});
  s.keys({platform::key_tab(), platform::key_down(), platform::key_down(), platform::key_space()});
  MainView before;
  MainView after;
  s.m().action([&] { before = view_of(s.m()); });
  s.key(platform::key_char('g'));
  s.look_and_leave(platform::key_esc());
  s.m().action([&] { after = view_of(s.m()); });
  s.key(platform::key_esc());
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(s.seen().size(), 1u);
  EXPECT_EQ(s.seen()[0].screen, Screen::kResult);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.side, 1);
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(after.panes[side].cursor, before.panes[side].cursor);
    EXPECT_EQ(after.panes[side].top, before.panes[side].top);
    EXPECT_EQ(memcmp(after.panes[side].marks, before.panes[side].marks, sizeof pane[side].marks), 0);
  }
  EXPECT_EQ(after.panes[kSource].marks[1], 1);
  EXPECT_EQ(after.panes[kTarget].marks[2], 1);
  EXPECT_EQ(test::text(s.m(), 5, 22, 34), std::string(34, ' '));
}

// A report after a search with pairs empties the table and searches
// nothing.
TEST(Dispatch, AReportAfterASearchLeavesNoPairs) {
  DispatchSession s;
  s.mark_source({1});
  s.mark_target({2});
  s.search_through({Screen::kResult});
  s.mark_target({2});  // unmarks it again
  s.search_through({Screen::kTargetNotSelected, Screen::kMain});
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(s.seen().size(), 3u);
  EXPECT_EQ(s.seen()[0].pairs, 4);
  EXPECT_EQ(s.seen()[1].screen, Screen::kTargetNotSelected);
  EXPECT_EQ(s.seen()[1].pairs, 0);
  EXPECT_FALSE(s.seen()[1].searched);
  EXPECT_EQ(s.seen()[2].screen, Screen::kMain);
}

// G on the result screen repeats the search that found the pairs: the one
// inside A, where a cross search of A against itself would pair each copy
// with the other twice.
TEST(Dispatch, TheResultScreenRepeatsTheSearchThatFoundThePairs) {
  DispatchSession s;
  s.mark_source({1});
  s.mark_target({1});
  s.key(platform::key_char('g'));
  s.look_and_leave(platform::key_char('g'));
  s.look_and_leave(platform::key_esc());
  s.look_and_leave(platform::key_esc());
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(s.seen().size(), 3u);
  EXPECT_EQ(s.seen()[1].screen, Screen::kResult);
  EXPECT_EQ(s.seen()[1].pairs, 1);
}

}  // namespace
