// The result screen in whole sessions: pairs found by a real search, keys on
// the result screen, what the screen shows at each key wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "results_session.h"

using platform::key_char;
using platform::key_down;
using platform::key_enter;
using platform::key_esc;
using platform::key_home;
using platform::key_left;
using platform::key_page_down;
using platform::key_page_up;
using platform::key_right;
using platform::key_space;
using platform::key_tab;
using platform::key_up;
using platform::ScriptedMachine;

namespace {

// C:\S (directory 1) and C:\S\T (directory 2) with n files each; file k of
// both is k + 1 bytes long, so every source file has exactly one partner and
// the pairs come in the order of the source directory's listing.
struct Pairs {
  test::TempTree tree;
  std::vector<std::string> order;  // source names in pair order

  explicit Pairs(int n) {
    for (int k = 0; k < n; ++k) {
      char name[16];
      snprintf(name, sizeof name, "F%02d.DAT", k);
      std::string body(k + 1, static_cast<char>('a' + k % 26));
      tree.file(std::string("S/") + name, body);
      tree.file(std::string("S/T/") + name, body);
    }
    order = rs::listing(tree, "C:\\S", false);
  }

  size_t size(int p) const { return static_cast<size_t>(std::stoi(order[p].substr(1, 2)) + 1); }
  std::string line(int p, bool marked = false) const { return rs::pair_text(order[p], size(p), marked); }
};

// A session that has searched C:\S against C:\S\T and waits on the result
// screen.
struct Session {
  explicit Session(Pairs& pairs) : m(test::drive_c(pairs.tree)) { m.keys(rs::search_keys({1}, {2})); }
  // Esc on the result screen, then Esc on the main screen.
  int finish() {
    m.key(key_esc());
    m.key(key_esc());
    return test::run_futago(m);
  }
  ScriptedMachine m;
};

// The pair on the first list row and the cursor's pair, read off the source
// pane.
void expect_page(const ScriptedMachine& m, const Pairs& f, int top, int cursor, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(rs::list_row(m, 0, 0), f.line(top));
  EXPECT_EQ(rs::cursor_row(m, 0), cursor - top);
}

TEST(ResultScreen, EntryShowsThePairsWithTheFocusOfTheMainScreen) {
  Pairs f(3);
  Session s(f);
  s.m.action([&] {
    EXPECT_TRUE(rs::on_result_screen(s.m));
    EXPECT_NE(test::row(s.m, 2).find("検索先側重複ファイル"), std::string::npos);
    EXPECT_NE(test::row(s.m, 24).find("削除実行"), std::string::npos);
    EXPECT_EQ(s.m.screen().cell(3, 10).fg, 36);  // active source frame, divider row
    EXPECT_EQ(s.m.screen().cell(41, 10).fg, 34);
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(rs::list_row(s.m, 0, p), f.line(p));
      EXPECT_EQ(rs::list_row(s.m, 1, p), f.line(p));  // same name and size on the target side
      EXPECT_EQ(rs::fg(s.m, 1, rs::kListRow + p), 34);
    }
    EXPECT_EQ(rs::bg(s.m, 0, 11), 43);
    EXPECT_EQ(rs::fg(s.m, 0, 12), 37);
    EXPECT_EQ(test::text(s.m, 5, 14, 34), std::string(34, ' '));
  });
  s.m.key(key_right());
  s.m.action([&] {
    EXPECT_EQ(s.m.screen().cell(3, 10).fg, 34);
    EXPECT_EQ(s.m.screen().cell(41, 10).fg, 36);
    EXPECT_EQ(rs::cursor_row(s.m, 1), 0);
    EXPECT_EQ(rs::fg(s.m, 0, 11), 34);  // the cursor row does not stand out without the focus
  });
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, KeysThatChangeNothingDrawNothing) {
  Pairs f(2);
  Session s(f);
  size_t before = 0;
  s.m.action([&] { before = s.m.output().size(); });
  // Up on the first pair, Left in the left pane, and keys without a meaning
  // here (Tab does not switch panes on this screen).
  for (platform::Keystroke k : {key_up(), key_left(), key_tab(), key_enter(), key_char('x')}) {
    s.m.key(k);
    s.m.action([&] { EXPECT_EQ(s.m.output().size(), before); });
  }
  s.m.keys({key_right(), key_down()});
  s.m.action([&] { before = s.m.output().size(); });
  s.m.key(key_right());
  s.m.action([&] { EXPECT_EQ(s.m.output().size(), before); });
  s.m.key(key_down());  // on the last pair
  s.m.action([&] {
    EXPECT_EQ(s.m.output().size(), before);
    EXPECT_EQ(rs::cursor_row(s.m, 1), 1);
  });
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, OnePair) {
  Pairs f(1);
  Session s(f);
  s.m.keys({key_down(), key_page_down()});
  s.m.action([&] { expect_page(s.m, f, 0, 0, "Down and Page Down stay on the only pair"); });
  s.m.key(key_space());
  s.m.action([&] {
    EXPECT_EQ(rs::list_row(s.m, 0, 0), f.line(0, true));
    EXPECT_EQ(rs::bg(s.m, 0, 11), 45);  // the cursor stays, on a marked copy
    EXPECT_EQ(rs::list_row(s.m, 1, 0), f.line(0));
  });
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, TwelvePairsPageDownGoesToTheLastRow) {
  Pairs f(12);
  Session s(f);
  s.m.key(key_page_down());
  s.m.action([&] { expect_page(s.m, f, 0, 11, "page down"); });
  s.m.key(key_page_up());
  s.m.action([&] { expect_page(s.m, f, 0, 0, "page up"); });
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, ThirteenPairsScrollByOneRow) {
  Pairs f(13);
  Session s(f);
  s.m.key(key_page_down());
  s.m.action([&] {
    expect_page(s.m, f, 1, 1, "page down from pair 0");
    EXPECT_EQ(rs::list_row(s.m, 0, 11), f.line(12));
  });
  s.m.key(key_page_up());
  for (int i = 0; i < 12; ++i) s.m.key(key_down());
  s.m.action([&] { expect_page(s.m, f, 1, 12, "down past the last row scrolls"); });
  for (int i = 0; i < 12; ++i) s.m.key(key_up());
  s.m.action([&] { expect_page(s.m, f, 0, 0, "up past the first row scrolls"); });
  for (int i = 0; i < 5; ++i) s.m.key(key_down());
  s.m.key(key_page_down());
  s.m.action([&] { expect_page(s.m, f, 1, 5, "page down keeps a cursor inside the last page"); });
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, ThirtyPairsPaging) {
  Pairs f(30);
  Session s(f);
  struct Step {
    platform::Keystroke key;
    int top, cursor;
  } steps[] = {
      {key_page_down(), 11, 11}, {key_page_down(), 18, 18}, {key_page_down(), 18, 18},
      {key_page_up(), 7, 7},     {key_page_up(), 0, 0},
  };
  for (const Step& st : steps) {
    s.m.key(st.key);
    s.m.action([&s, &f, st] { expect_page(s.m, f, st.top, st.cursor, "paging step"); });
  }
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, SpaceMovesTheFlagBetweenSides) {
  Pairs f(2);
  Session s(f);
  s.m.keys({key_right(), key_space()});
  s.m.action([&] {
    EXPECT_EQ(rs::list_row(s.m, 1, 0), f.line(0, true));
    EXPECT_EQ(rs::bg(s.m, 1, 11), 41);  // marked, not under the cursor
    EXPECT_EQ(rs::cursor_row(s.m, 1), 1);
  });
  s.m.keys({key_left(), key_up(), key_space()});
  s.m.action([&] {
    EXPECT_EQ(rs::list_row(s.m, 0, 0), f.line(0, true));
    EXPECT_EQ(rs::bg(s.m, 0, 11), 41);
    EXPECT_EQ(rs::list_row(s.m, 1, 0), f.line(0));
    EXPECT_EQ(rs::fg(s.m, 1, 11), 34);
  });
  s.m.keys({key_up(), key_space()});
  s.m.action([&] {
    EXPECT_EQ(rs::list_row(s.m, 0, 0), f.line(0));
    EXPECT_EQ(rs::list_row(s.m, 1, 0), f.line(0));
  });
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, HomeMarksEveryCopyOfTheSideThenClearsAll) {
  Pairs f(5);
  Session s(f);
  s.m.keys({key_right(), key_down(), key_down(), key_down(), key_down(), key_space(), key_left()});
  for (int i = 0; i < 4; ++i) s.m.key(key_up());
  s.m.keys({key_space(), key_space(), key_space()});
  s.m.action([&] {
    EXPECT_EQ(rs::list_row(s.m, 0, 2), f.line(2, true));
    EXPECT_EQ(rs::list_row(s.m, 0, 3), f.line(3));
    EXPECT_EQ(rs::list_row(s.m, 1, 4), f.line(4, true));
  });
  s.m.key(key_home());
  s.m.action([&] {
    for (int p = 0; p < 5; ++p) {
      EXPECT_EQ(rs::list_row(s.m, 0, p), f.line(p, true));
      EXPECT_EQ(rs::list_row(s.m, 1, p), f.line(p));
    }
    EXPECT_EQ(rs::cursor_row(s.m, 0), 3);  // Home does not move the cursor
    EXPECT_EQ(rs::bg(s.m, 1, 15), 0);
  });
  s.m.key(key_home());
  s.m.action([&] {
    for (int p = 0; p < 5; ++p) {
      EXPECT_EQ(rs::list_row(s.m, 0, p), f.line(p));
      EXPECT_EQ(rs::list_row(s.m, 1, p), f.line(p));
    }
  });
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, DeleteWithNothingMarkedReportsAndTouchesNothing) {
  Pairs f(2);
  Session s(f);
  s.m.keys({key_down(), key_char('d')});
  s.m.action([&] {
    EXPECT_EQ(test::text(s.m, 22, 7, 38), "削除するファイルが選択されていません。");
    EXPECT_EQ(s.m.screen().cell(22, 7).fg, 31);
  });
  s.m.keys({key_esc(), key_char('g'), key_enter()});
  s.m.action([&] {
    EXPECT_TRUE(rs::on_result_screen(s.m));
    EXPECT_EQ(test::text(s.m, 5, 7, 34), std::string(34, ' '));  // the box is gone
    EXPECT_EQ(rs::list_row(s.m, 0, 1), f.line(1));
    EXPECT_EQ(rs::cursor_row(s.m, 0), 1);
  });
  EXPECT_EQ(s.finish(), 0);
  for (const std::string& n : f.order) {
    EXPECT_TRUE(f.tree.exists("S/" + n));
    EXPECT_TRUE(f.tree.exists("S/T/" + n));
  }
}

TEST(ResultScreen, HelpShowsTheResultGuideUntilReturn) {
  Pairs f(3);
  Session s(f);
  s.m.keys({key_right(), key_down(), key_char('h')});
  s.m.action([&] {
    EXPECT_NE(test::row(s.m, 14).find("削除ファイル選択/解除"), std::string::npos);
    EXPECT_NE(test::row(s.m, 14).find("再検索実行"), std::string::npos);
    EXPECT_NE(test::row(s.m, 18).find("戻る"), std::string::npos);
  });
  s.m.keys({key_esc(), key_char('d'), key_enter()});
  s.m.action([&] {
    EXPECT_TRUE(rs::on_result_screen(s.m));
    EXPECT_EQ(s.m.screen().cell(41, 10).fg, 36);  // the focus stayed on the target pane
    EXPECT_EQ(rs::cursor_row(s.m, 1), 1);
    EXPECT_EQ(rs::list_row(s.m, 0, 2), f.line(2));
    EXPECT_EQ(test::text(s.m, 5, 4, 34).find("C:\\"), 0u);  // directory window redrawn
  });
  EXPECT_EQ(s.finish(), 0);
}

TEST(ResultScreen, ResearchRunsTheSearchAgainAndClearsTheMarks) {
  Pairs f(3);
  Session s(f);
  s.m.keys({key_down(), key_space()});
  s.m.action([&] {
    f.tree.file("S/NEW.DAT", std::string(40, 'n'));
    f.tree.file("S/T/NEW.DAT", std::string(40, 'n'));
  });
  s.m.key(key_char('g'));
  s.m.action([&] {
    EXPECT_TRUE(rs::on_result_screen(s.m));
    std::vector<std::string> rows;
    for (int i = 0; i < 4; ++i) rows.push_back(rs::list_row(s.m, 0, i));
    EXPECT_NE(std::find(rows.begin(), rows.end(), rs::pair_text("NEW.DAT", 40, false)), rows.end());
    for (const std::string& r : rows) EXPECT_EQ(r.find("◎"), std::string::npos);
    EXPECT_EQ(rs::cursor_row(s.m, 0), 2);  // the cursor keeps its place
    EXPECT_EQ(test::text(s.m, 5, 20, 34), std::string(34, ' '));  // no message line left over
  });
  EXPECT_EQ(s.finish(), 0);
}

// When the new table no longer reaches the cursor it starts again at the
// first pair; a search that finds nothing leaves the result screen.
TEST(ResultScreen, ResearchWithFewerPairs) {
  Pairs f(3);
  Session s(f);
  s.m.keys({key_down(), key_down()});
  s.m.action([&] {
    f.tree.file("S/T/" + f.order[0], "changed");
    f.tree.file("S/T/" + f.order[1], "changed");
  });
  s.m.key(key_char('g'));
  s.m.action([&] {
    EXPECT_EQ(rs::list_row(s.m, 0, 0), f.line(2));
    EXPECT_EQ(rs::list_row(s.m, 0, 1), std::string(34, ' '));
    EXPECT_EQ(rs::cursor_row(s.m, 0), 0);
    f.tree.file("S/T/" + f.order[2], "changed");
  });
  s.m.key(key_char('g'));
  s.m.action([&] {
    EXPECT_EQ(test::text(s.m, 21, 7, 40), "重複するファイルが見つかりませんでした。");
  });
  s.m.key(key_enter());
  bool back = false;
  s.m.action([&] { back = rs::on_main_screen(s.m); });
  s.m.key(key_esc());
  EXPECT_EQ(test::run_futago(s.m), 0);
  EXPECT_TRUE(back);
}

// The cursor keeps its pair, but the first row comes back as far as the
// shorter table needs to fill the list: no page ends above the last pair
// while earlier pairs stay hidden.
TEST(ResultScreen, ResearchWithFewerPairsKeepsTheListFull) {
  struct Case {
    int pairs, page_downs, kept;  // pairs before, Page Downs, pairs after G
    int top, cursor;              // before G
    int new_top;
  } cases[] = {
      {15, 1, 10, 3, 3, 0},
      {30, 2, 20, 18, 18, 8},
      {30, 1, 25, 11, 11, 11},  // the table still reaches a full page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pairs);
    Pairs f(c.pairs);
    Session s(f);
    for (int i = 0; i < c.page_downs; ++i) s.m.key(key_page_down());
    s.m.action([&] {
      expect_page(s.m, f, c.top, c.cursor, "before");
      for (int p = c.kept; p < c.pairs; ++p) f.tree.file("S/T/" + f.order[p], "changed");
    });
    s.m.key(key_char('g'));
    s.m.action([&] {
      expect_page(s.m, f, c.new_top, c.cursor, "after");
      int last = std::min(c.new_top + 11, c.kept - 1);
      EXPECT_EQ(rs::list_row(s.m, 0, last - c.new_top), f.line(last));
    });
    EXPECT_EQ(s.finish(), 0);
  }
}

TEST(ResultScreen, EscReturnsToTheMainScreenAsItWas) {
  Pairs f(2);
  Session s(f);
  s.m.keys({key_right(), key_space(), key_esc()});
  bool back = false;
  s.m.action([&] {
    back = rs::on_main_screen(s.m);
    EXPECT_EQ(s.m.screen().cell(3, 19).fg, 36);  // source pane has the focus again
    EXPECT_EQ(rs::bg(s.m, 0, 5), 41);            // C:\S marked
    EXPECT_EQ(rs::bg(s.m, 0, 6), 43);            // cursor where Space left it
    EXPECT_EQ(rs::bg(s.m, 1, 6), 44);            // C:\S\T marked on the target side
  });
  s.m.key(key_esc());
  EXPECT_EQ(test::run_futago(s.m), 0);
  EXPECT_TRUE(back);  // the Esc that left the result screen did not end the program
}

// Directories 1, 10 and 38 of a 40-directory drive C against directory 3 of
// a 4-directory drive D: the pair's directory sits on the window's fourth
// line unless the list's start or end is near.
TEST(ResultScreen, DirectoryWindowPlacement) {
  test::TempTree c;
  test::TempTree d;
  for (int k = 1; k < 40; ++k) {
    char name[8];
    snprintf(name, sizeof name, "D%02d", k);
    c.dir(name);
  }
  for (const char* name : {"X", "Y", "Z"}) d.dir(name);
  std::vector<std::string> c_dirs = rs::listing(c, "C:", true);
  ASSERT_EQ(c_dirs.size(), 39u);
  c_dirs.insert(c_dirs.begin(), "C:\\");
  std::vector<std::string> d_dirs = rs::listing(d, "C:", true);
  d_dirs.insert(d_dirs.begin(), "D:\\");
  const char* bodies[] = {"one", "ten!", "thirty-eight"};
  const int source_dirs[] = {1, 10, 38};
  for (int i = 0; i < 3; ++i) {
    c.file(c_dirs[source_dirs[i]] + "/W.DAT", bodies[i]);
    d.file(d_dirs[3] + "/" + std::string(1, static_cast<char>('A' + i)) + ".DAT", bodies[i]);
  }

  ScriptedMachine::Options o = test::drive_c(c);
  o.drives['D'] = d.root();
  ScriptedMachine m(o);
  std::vector<platform::Keystroke> k;
  rs::mark(k, {1, 10, 38});
  k.insert(k.end(), {key_tab(), key_char('l'), key_char('d')});
  rs::mark(k, {3});
  k.insert(k.end(), {key_tab(), key_char('g')});
  m.keys(k);

  auto expect_window = [&](int side, const std::vector<std::string>& dirs, int first, int dir,
                           int lines) {
    for (int i = 0; i < 6; ++i) {
      std::string shown = test::text(m, rs::kColumn[side], 4 + i, 34);
      if (i >= lines) {
        EXPECT_EQ(shown, std::string(34, ' ')) << "row " << 4 + i;
        continue;
      }
      EXPECT_NE(shown.find(dirs[first + i]), std::string::npos) << shown;
      EXPECT_EQ(rs::bg(m, side, 4 + i) == 46, first + i == dir) << "row " << 4 + i;
    }
  };
  struct Case {
    int first, dir;
  } cases[] = {{0, 1}, {7, 10}, {34, 38}};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) m.key(key_down());
    m.action([&, i] {
      SCOPED_TRACE(cases[i].dir);
      expect_window(0, c_dirs, cases[i].first, cases[i].dir, 6);
      expect_window(1, d_dirs, 0, 3, 4);
    });
  }
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
}

// 100 empty files against 100 empty files fill the table: 10,000 pairs, the
// last one (source file 99 with target file 99) on the last row.
TEST(ResultScreen, LastPairOfAFullTable) {
  test::TempTree tree;
  for (int k = 0; k < 100; ++k) {
    char name[16];
    snprintf(name, sizeof name, "S%02d.DAT", k);
    tree.file(std::string("S/") + name);
    snprintf(name, sizeof name, "T%02d.DAT", k);
    tree.file(std::string("S/T/") + name);
  }
  std::vector<std::string> src = rs::listing(tree, "C:\\S", false);
  std::vector<std::string> dst = rs::listing(tree, "C:\\S\\T", false);
  ASSERT_EQ(src.size(), 100u);
  ASSERT_EQ(dst.size(), 100u);
  ScriptedMachine m(test::drive_c(tree));
  m.keys(rs::search_keys({1}, {2}));
  for (int i = 0; i < 910; ++i) m.key(key_page_down());
  for (int i = 0; i < 11; ++i) m.key(key_down());
  m.action([&] {
    EXPECT_EQ(rs::list_row(m, 0, 0), rs::pair_text(src[99], 0, false));
    EXPECT_EQ(rs::list_row(m, 1, 0), rs::pair_text(dst[88], 0, false));
    EXPECT_EQ(rs::list_row(m, 0, 11), rs::pair_text(src[99], 0, false));
    EXPECT_EQ(rs::list_row(m, 1, 11), rs::pair_text(dst[99], 0, false));
    EXPECT_EQ(rs::cursor_row(m, 0), 11);
  });
  m.key(key_down());  // nothing below pair 9,999
  m.action([&] { EXPECT_EQ(rs::cursor_row(m, 0), 11); });
  m.keys({key_esc(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
}

// Before each key the machine is told the copy under the cursor on the
// side worked on, and at the deletion prompt the copy asked about; back on
// the main screen, the cursor's directory again.
TEST(ResultScreen, TheMachineLearnsTheCopyUnderTheCursorAndTheOneAskedAbout) {
  Pairs f(2);
  Session s(f);
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(s.m.focus_log().back()); };
  for (platform::Keystroke k : {key_down(), key_right(), key_up(), key_space(), key_char('d'), key_char('n')}) {
    s.m.action(note);
    s.m.key(k);
  }
  s.m.action(note);
  ASSERT_EQ(s.finish(), 0);
  const std::string source = "C:\\S\\", target = "C:\\S\\T\\";
  // Space marks the first target copy and moves on; the prompt asks about
  // the marked copy, not the one under the cursor.
  EXPECT_EQ(seen, (std::vector<std::string>{source + f.order[0], source + f.order[1], target + f.order[1],
                                            target + f.order[0], target + f.order[1], target + f.order[0],
                                            target + f.order[0]}));
  EXPECT_EQ(s.m.focus_log().back(), "C:\\S\\T");
}

// With the copy, the machine learns its partner and where the pair stands.
TEST(ResultScreen, TheMachineLearnsThePartnerAndThePlace) {
  Pairs f(2);
  Session s(f);
  for (platform::Keystroke k : {key_down(), key_right()}) s.m.key(k);
  ASSERT_EQ(s.finish(), 0);
  const std::string source = "C:\\S\\", target = "C:\\S\\T\\";
  using Focus = ScriptedMachine::PairFocus;
  std::vector<Focus> log = s.m.pair_log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<Focus>(log.begin(), log.begin() + 3),
            (std::vector<Focus>{{source + f.order[0], target + f.order[0], "pair 1 of 2"},
                                {source + f.order[1], target + f.order[1], "pair 2 of 2"},
                                {target + f.order[1], source + f.order[1], "pair 2 of 2"}}));
}

// Once every pair is gone, the question to search again names no deleted
// file: the machine is told the side's drive.
TEST(ResultScreen, AfterTheLastPairTheMachineLearnsTheDrive) {
  Pairs f(2);
  Session s(f);
  s.m.keys({key_right(), key_home(), key_char('d'), key_char('a')});
  std::string at_question;
  s.m.action([&] { at_question = s.m.focus_log().back(); });
  s.m.keys({key_char('n'), key_esc()});  // back on the main screen, and out
  ASSERT_EQ(test::run_futago(s.m), 0);
  EXPECT_EQ(at_question, "C:");
}

}  // namespace
