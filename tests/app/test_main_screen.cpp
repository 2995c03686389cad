// The main screen: its start, its keys and what each key draws, through
// whole scripted sessions on temporary trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue_helpers.h"
#include "support/session.h"

namespace {

using namespace platform;

// A drive with `n` directories, the root included.
void make_flat(const test::TempTree& t, int n) {
  // Starts at 1 because the root already counts as a directory: `n` = 3 makes D01 and D02, and `n`
  // = 1 leaves the tree with its root alone.
  for (int k = 1; k < n; ++k) {
    char name[16];
    snprintf(name, sizeof name, "D%02d", k);
    t.dir(name);
  }
}

// The marked indices in ascending order, so a case can compare them with a plain list. It reads
// the whole array, not just the first `count` entries, so a mark left beyond the end of the list
// shows up as well.
std::vector<int> marked(int side) {
  std::vector<int> out;
  for (int k = 0; k < kMaxDirectories; ++k) {
    if (pane[side].marks[k]) out.push_back(k);
  }
  return out;
}

// Resumes one byte after each hit, so overlapping matches count separately.
int occurrences(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// Counts the scan box's caption in the raw output since the session began, so a scan still counts
// after its box has been wiped from the screen. The result is a running total: 1 after a start on
// one drive, 2 once another drive has been read.
int scans(const ScriptedMachine& m) {
  return occurrences(m.output(), "\x05 " + test::sjis("ディレクトリサーチ") + " \x05");
}

// Checks that each pane shows its window from `top`, with the cursor line
// and the marks in the colours of its focus.
void expect_panes_drawn(const ScriptedMachine& m, const char* name) {
  for (int side = 0; side < 2; ++side) {
    const PaneState& p = pane[side];
    bool focus = side == current_side;
    int column = side == kSource ? 5 : 43;
    for (int i = 0; i < 15 && p.top + i < p.count; ++i) {
      int k = p.top + i;
      EXPECT_EQ(test::text(m, column, 4 + i, 34), test::shown_line(side, k)) << name << " side " << side << " row " << i;
      bool cursor = k == p.cursor;
      // The colours by focus, cursor line and mark: {fg, bg}.
      static const int kColours[2][2][2][2] = {
          {{{34, 0}, {0, 44}}, {{34, 0}, {0, 44}}},
          {{{37, 0}, {0, 41}}, {{0, 43}, {0, 45}}},
      };
      // Without the focus both cursor entries are the same, so a cursor drawn in the waiting pane
      // fails here. With it, the cursor line has one pair of colours when unmarked and another
      // when marked.
      const int* colour = kColours[focus][cursor][p.marks[k] ? 1 : 0];
      EXPECT_TRUE(test::cell_colour(m, column, 4 + i, colour[0], colour[1])) << name << " side " << side << " row " << i;
    }
  }
}

TEST(MainScreen, StartsWithBothPanesOnTheStartDrive) {
  test::TempTree t;
  t.dir("A/X");
  t.dir("B");
  ScriptedMachine m(test::drive_c(t));
  // Actions run while the program waits for a key, which is when the pane state and the streams
  // can be read. Everything is queued first; nothing runs before `run_futago`.
  m.action([&] {
    EXPECT_EQ(current_side, kSource);
    for (int side = 0; side < 2; ++side) {
      EXPECT_STREQ(pane[side].drive, "C:");
      // The root, A, A\X and B.
      EXPECT_EQ(pane[side].count, 4);
      EXPECT_EQ(pane[side].cursor, 0);
      EXPECT_EQ(pane[side].top, 0);
      EXPECT_TRUE(marked(side).empty());
    }
    EXPECT_EQ(test::side_paths(kSource), test::side_paths(kTarget));
    for (int row = 4; row <= 7; ++row) EXPECT_EQ(test::text(m, 5, row, 34), test::text(m, 43, row, 34));
    EXPECT_EQ(test::text(m, 5, 4, 34), test::padded("C:\\"));
    // Row 8 is the first one below the four directory lines.
    EXPECT_EQ(test::text(m, 5, 8, 34), std::string(34, ' '));
    EXPECT_TRUE(test::cell_colour(m, 5, 4, 0, 43));   // the source cursor, on the root
    EXPECT_TRUE(test::cell_colour(m, 5, 5, 37, 0));
    EXPECT_TRUE(test::cell_colour(m, 43, 4, 34, 0));  // no cursor in the target pane
    EXPECT_TRUE(test::cell_colour(m, 43, 5, 34, 0));
    EXPECT_TRUE(test::cell_colour(m, 3, 3, 36, 0));   // active frame
    EXPECT_TRUE(test::cell_colour(m, 41, 3, 34, 0));
    EXPECT_NE(test::row(m, 2).find("検索元ディレクトリ"), std::string::npos);
    EXPECT_TRUE(test::cell_colour(m, 4, 2, 30, 42));
    EXPECT_NE(test::row(m, 24).find("Drive変更"), std::string::npos);
    for (int row = 20; row <= 22; ++row) EXPECT_EQ(test::text(m, 5, row, 34), std::string(34, ' '));
    // Columns 30 to 51 span the gap between the panes: nine blank cells of the source pane, the
    // two frame edges with a blank on either side, then nine blank cells of the target pane.
    // Anything left of a box across the middle would break the pattern.
    EXPECT_EQ(test::text(m, 30, 9, 22), std::string(9, ' ') + " ││ " + std::string(9, ' '));  // no progress box
    expect_panes_drawn(m, "start");
  });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_EQ(m.keys_waited(), 1);  // Esc ends the program at once
}

// With a second directory named, the target pane starts on its drive, after
// a scan of its own, as if L and its letter had been pressed.
TEST(MainScreen, StartsTheTargetPaneOnTheSecondDirectoryNamed) {
  test::TempTree c;
  c.dir("A");
  test::TempTree d;
  d.dir("X/Y");
  ScriptedMachine::Options options = test::drive_c(c);
  options.drives['D'] = d.root();
  ScriptedMachine m(options);
  // Must be set before `run_futago`, since the start-up acts on it.
  m.start_target_on('D');
  m.action([&] {
    EXPECT_STREQ(pane[kSource].drive, "C:");
    EXPECT_STREQ(pane[kTarget].drive, "D:");
    EXPECT_EQ(pane[kSource].count, 2);
    EXPECT_EQ(pane[kTarget].count, 3);
    EXPECT_EQ(current_side, kSource);
    EXPECT_EQ(test::text(m, 43, 4, 34), test::padded("D:\\"));
    // One scan for each drive. When both panes start on the same drive a single scan serves them
    // both.
    EXPECT_EQ(scans(m), 2);
    expect_panes_drawn(m, "two drives");
  });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
}

// One key sequence and the state it must lead to. The arrays are indexed by side, source first,
// and an empty `{}` for the marks means none on either side.
struct KeyCase {
  const char* name;
  int directories;
  std::vector<Keystroke> keys;
  int side;              // current_side afterwards
  // Both are indices into the whole directory list, so the cursor's screen row is 4 + cursor -
  // top.
  int cursor[2], top[2];
  std::vector<int> marks[2];
};

std::vector<Keystroke> times(int n, Keystroke k) { return std::vector<Keystroke>(n, k); }

// Takes `a` by value, so joining sequences leaves shared ones such as `down3` unchanged for the
// next case.
std::vector<Keystroke> operator+(std::vector<Keystroke> a, const std::vector<Keystroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(MainScreen, KeysMoveMarkAndSwitch) {
  const std::vector<Keystroke> down3 = times(3, key_down());
  // With forty directories the two pages bring top and cursor to 25, and the five steps down then
  // put the cursor on 30, inside the last window.
  const std::vector<Keystroke> to_25_30 = times(2, key_page_down()) + times(5, key_down());
  // A page moves the window by 14 lines, so one line stays in view, and the cursor goes to the new
  // top. With forty directories the top runs 0, 14, then 25 rather than 28, because the last
  // window starts at 40 - 15; paging back from there gives 11. When the window can't move down, a
  // cursor already inside it stays, but a list that fits in one window sends the cursor to its
  // last line.
  const KeyCase cases[] = {
      {"one directory", 1, {key_up(), key_down(), key_page_up(), key_page_down()}, 0, {0, 0}, {0, 0}, {}},
      {"ten: page down to the last", 10, {key_page_down()}, 0, {9, 0}, {0, 0}, {}},
      {"ten: page up to the first", 10, {key_page_down(), key_page_up()}, 0, {0, 0}, {0, 0}, {}},
      {"forty: a page", 40, down3 + times(1, key_page_down()), 0, {14, 0}, {14, 0}, {}},
      {"forty: the last window", 40, down3 + times(2, key_page_down()), 0, {25, 0}, {25, 0}, {}},
      {"forty: no further", 40, down3 + times(3, key_page_down()), 0, {25, 0}, {25, 0}, {}},
      {"forty: page back", 40, down3 + times(3, key_page_down()) + times(1, key_page_up()), 0, {11, 0}, {11, 0}, {}},
      {"forty: cursor inside the last window stays", 40, to_25_30, 0, {30, 0}, {25, 0}, {}},
      {"forty: page down there keeps it", 40, to_25_30 + times(1, key_page_down()), 0, {30, 0}, {25, 0}, {}},
      {"down to the last row", 20, times(14, key_down()), 0, {14, 0}, {0, 0}, {}},
      {"down scrolls at the last row", 20, times(15, key_down()), 0, {15, 0}, {1, 0}, {}},
      {"down stops at the last directory", 3, times(4, key_down()), 0, {2, 0}, {0, 0}, {}},
      {"up inside the window", 20, times(15, key_down()) + times(14, key_up()), 0, {1, 0}, {1, 0}, {}},
      {"up scrolls at the first row", 20, times(15, key_down()) + times(15, key_up()), 0, {0, 0}, {0, 0}, {}},
      {"space marks and moves down", 3, {key_space()}, 0, {1, 0}, {0, 0}, {{0}, {}}},
      {"space on the last stays", 3, {key_down(), key_down(), key_space()}, 0, {2, 0}, {0, 0}, {{2}, {}}},
      {"space twice on the last unmarks", 3, times(2, key_down()) + times(2, key_space()), 0, {2, 0}, {0, 0}, {}},
      {"home marks all", 4, {key_space(), key_home()}, 0, {1, 0}, {0, 0}, {{0, 1, 2, 3}, {}}},
      {"home twice unmarks all", 4, {key_space(), key_home(), key_home()}, 0, {1, 0}, {0, 0}, {}},
      {"left on the source does nothing", 3, {key_left()}, 0, {0, 0}, {0, 0}, {}},
      {"right twice", 3, {key_right(), key_right()}, 1, {0, 0}, {0, 0}, {}},
      {"right then left", 3, {key_right(), key_left()}, 0, {0, 0}, {0, 0}, {}},
      {"tab keeps each pane", 5, {key_down(), key_down(), key_tab(), key_down(), key_tab()}, 0, {2, 1}, {0, 0}, {}},
      {"marks per side", 5, {key_space(), key_tab(), key_down(), key_space()}, 1, {1, 2}, {0, 0}, {{0}, {1}}},
      {"keys without a meaning", 5,
       {key_enter(), key_char('D'), key_char('X'), key_char('1'), key_function(3), key_char('Z')}, 0, {0, 0},
       {0, 0}, {}},
  };
  // The panes are global state, so each case runs a whole session of its own on a fresh tree.
  for (const KeyCase& c : cases) {
    test::TempTree t;
    make_flat(t, c.directories);
    ScriptedMachine m(test::drive_c(t));
    m.keys(c.keys);
    // Queued after the case's keys, so it runs at the next wait, when the last of them has been
    // handled and drawn.
    m.action([&] {
      EXPECT_EQ(current_side, c.side) << c.name;
      for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(pane[side].cursor, c.cursor[side]) << c.name << " side " << side;
        EXPECT_EQ(pane[side].top, c.top[side]) << c.name << " side " << side;
        EXPECT_EQ(marked(side), c.marks[side]) << c.name << " side " << side;
      }
      expect_panes_drawn(m, c.name);
    });
    m.key(key_esc());
    EXPECT_EQ(test::run_futago(m), 0) << c.name;
  }
}

TEST(MainScreen, KeysThatChangeNothingDrawNothing) {
  struct Case {
    const char* name;
    int directories;
    std::vector<Keystroke> before;
    Keystroke key;
    bool draws;
  };
  const Case cases[] = {
      {"down on the last", 1, {}, key_down(), false},
      {"up on the first", 3, {}, key_up(), false},
      {"left on the source", 3, {}, key_left(), false},
      {"right on the target", 3, {key_right()}, key_right(), false},
      {"page down in place still draws", 1, {}, key_page_down(), true},
      {"page up in place still draws", 1, {}, key_page_up(), true},
  };
  for (const Case& c : cases) {
    test::TempTree t;
    make_flat(t, c.directories);
    ScriptedMachine m(test::drive_c(t));
    size_t before = 0;
    m.keys(c.before);
    // The output's size is taken at the wait before the key and compared at the wait after it, so
    // the difference is what that one key wrote. Even a single byte counts as drawing.
    m.action([&] { before = m.output().size(); });
    m.key(c.key);
    m.action([&] { EXPECT_EQ(m.output().size() > before, c.draws) << c.name; });
    m.key(key_esc());
    EXPECT_EQ(test::run_futago(m), 0) << c.name;
  }
}

TEST(MainScreen, DriveDialogLeftWithEscChangesNothing) {
  test::TempTree t;
  make_flat(t, 3);
  ScriptedMachine m(test::drive_c(t));
  bool dialog_shown = false;
  // Space marks the root and moves the cursor to 1, so there is a mark and a cursor position that
  // leaving the dialog could lose.
  m.keys({key_space(), key_char('L')});
  m.action([&] {
    // The top left corner of the dialog's frame. The result is kept in a variable and checked once
    // the session is over.
    dialog_shown = test::text(m, 15, 10, 1) == "┌";
    // The pane waits in the colours of a pane without the focus.
    EXPECT_TRUE(test::cell_colour(m, 5, 5, 34, 0));
    EXPECT_TRUE(test::cell_colour(m, 5, 4, 0, 44));
  });
  m.key(key_esc());
  m.action([&] {
    // Still only the scan of the start.
    EXPECT_EQ(scans(m), 1);
    EXPECT_EQ(marked(kSource), std::vector<int>{0});
    EXPECT_EQ(pane[kSource].cursor, 1);
    EXPECT_EQ(pane[kSource].count, 3);
    // Three directories fill rows 4 to 6, so these rows are blank unless part of the dialog
    // remains on them.
    for (int row = 10; row <= 15; ++row) EXPECT_EQ(test::text(m, 5, row, 34), std::string(34, ' ')) << row;
    EXPECT_TRUE(test::cell_colour(m, 3, 3, 36, 0));
    expect_panes_drawn(m, "after Esc");
  });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_TRUE(dialog_shown);
}

TEST(MainScreen, NewDriveReplacesOneSideOnly) {
  test::TempTree c, d;
  make_flat(c, 5);
  d.dir("DDIR");
  ScriptedMachine::Options o = test::drive_c(c);
  o.drives['D'] = d.root();
  ScriptedMachine m(o);
  std::vector<std::string> c_paths;
  // Taken at the first wait, before the drive change, to show later that the target's list was
  // left alone.
  m.action([&] { c_paths = test::side_paths(kTarget); });
  // The two Spaces mark 0 and 1 in the source pane and leave its cursor on 2. In the target pane
  // Down and Space mark 1 and leave the cursor on 2. After the change the source must have lost
  // all of this and the target none of it.
  m.keys({key_space(), key_space(), key_tab(), key_down(), key_space(), key_tab(), key_char('L'), key_char('D')});
  m.action([&] {
    EXPECT_EQ(scans(m), 2);
    EXPECT_EQ(current_side, kSource);
    EXPECT_STREQ(pane[kSource].drive, "D:");
    EXPECT_EQ(pane[kSource].count, 2);
    EXPECT_EQ(pane[kSource].cursor, 0);
    EXPECT_EQ(pane[kSource].top, 0);
    EXPECT_TRUE(marked(kSource).empty());
    // The list holds the root as the bare drive, while the pane line shows it with a backslash.
    EXPECT_EQ(test::side_paths(kSource), (std::vector<std::string>{"D:", "D:\\DDIR"}));
    EXPECT_STREQ(pane[kTarget].drive, "C:");
    EXPECT_EQ(pane[kTarget].count, 5);
    EXPECT_EQ(pane[kTarget].cursor, 2);
    EXPECT_EQ(marked(kTarget), std::vector<int>{1});
    EXPECT_EQ(test::side_paths(kTarget), c_paths);
    EXPECT_EQ(test::text(m, 5, 4, 34), test::padded("D:\\"));
    EXPECT_EQ(test::text(m, 5, 5, 34), test::padded("└─DDIR"));
    // The old list filled rows 4 to 8 and the new one only 4 and 5, so lines of the old drive
    // would still stand here if the pane weren't cleared to its end.
    for (int row = 6; row <= 18; ++row) EXPECT_EQ(test::text(m, 5, row, 34), std::string(34, ' ')) << row;
    EXPECT_EQ(test::text(m, 30, 12, 22).find("0002"), std::string::npos);  // the progress box is gone
    EXPECT_NE(test::row(m, 24).find("Drive変更"), std::string::npos);
    expect_panes_drawn(m, "after the drive change");
  });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
}

TEST(MainScreen, HelpSwallowsKeysUntilEnter) {
  test::TempTree t;
  make_flat(t, 3);
  ScriptedMachine m(test::drive_c(t));
  std::vector<std::string> help_screen;
  auto screen_rows = [&] {
    std::vector<std::string> rows;
    for (int row = 1; row <= 24; ++row) rows.push_back(test::row(m, row));
    return rows;
  };
  m.keys({key_tab(), key_down(), key_char('H')});
  m.action([&] { help_screen = screen_rows(); });
  // Each of these keys has a meaning on the main screen: leaving, searching, changing the drive.
  // If the help let one through, the screen would change or the session would end.
  m.keys({key_esc(), key_char('G'), key_char('L')});
  m.action([&] { EXPECT_EQ(screen_rows(), help_screen); });
  m.key(key_enter());
  m.action([&] {
    // Seven keys have been taken, Tab, Down and H among them; the eighth wait is the one this
    // action runs in.
    EXPECT_EQ(m.keys_waited(), 8);  // the help took Esc, G, L and Return
    EXPECT_EQ(current_side, kTarget);
    EXPECT_EQ(pane[kTarget].cursor, 1);
    EXPECT_TRUE(test::cell_colour(m, 41, 3, 36, 0));
    EXPECT_EQ(test::text(m, 4, 21, 2), "  ");
    expect_panes_drawn(m, "after the help");
  });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
  // Stops the test before the indexing below if the action never filled the rows. The indices
  // start at 0, so `[13]` is screen row 14.
  ASSERT_EQ(help_screen.size(), 24u);
  EXPECT_NE(help_screen[13].find("ドライブ変更"), std::string::npos);
  EXPECT_NE(help_screen[19].find("<< Hit Return Key >>"), std::string::npos);
}

TEST(MainScreen, SearchKeyGoesToTheDispatch) {
  test::TempTree t;
  make_flat(t, 3);
  ScriptedMachine m(test::drive_c(t));
  m.key(key_char('G'));
  // Nothing is marked, so the search answers with its report at once. That is enough to show that
  // the key reached it.
  m.action([&] { EXPECT_NE(test::row(m, 7).find("検索元ディレクトリが選択されていません。"), std::string::npos); });
  m.key(key_enter());
  m.action([&] { expect_panes_drawn(m, "after the search"); });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
}

// Before each key the machine is told the directory under the focused
// pane's cursor, whatever moved it: a cursor key, a focus change, a new
// drive; a modal part in between leaves it as it was.
TEST(MainScreen, TheMachineLearnsTheCursorsDirectoryBeforeEachKey) {
  test::TempTree c, d;
  c.dir("ALPHA/INNER");
  d.dir("GAMES");
  ScriptedMachine::Options o = test::drive_c(c);
  o.drives['D'] = d.root();
  ScriptedMachine m(o);
  std::vector<std::string> seen;
  // Notes the latest directory reported by the time of this wait.
  auto note = [&] { seen.push_back(m.focus_log().back()); };
  // The note is queued ahead of its key, so it sees the directory as the key before it left
  // things.
  for (Keystroke k : {key_down(), key_down(), key_tab(), key_char('L')}) {
    m.action(note);
    m.key(k);
  }
  // Sent without a note, because the dialog is waiting here and not the main screen.
  m.key(key_char('D'));  // the drive dialog's own key
  for (Keystroke k : {key_down(), key_char('H')}) {
    m.action(note);
    m.key(k);
  }
  m.key(key_enter());  // the help's
  for (Keystroke k : {key_left(), key_up(), key_esc()}) {
    m.action(note);
    m.key(k);
  }
  EXPECT_EQ(test::run_futago(m), 0);
  // The fourth entry is the target pane's root after Tab, the fifth that pane's new drive.
  // D:\GAMES comes twice because the help left the cursor alone, and Left then finds the source
  // cursor still on INNER.
  EXPECT_EQ(seen, (std::vector<std::string>{"C:", "C:\\ALPHA", "C:\\ALPHA\\INNER", "C:", "D:", "D:\\GAMES",
                                            "D:\\GAMES", "C:\\ALPHA\\INNER", "C:\\ALPHA"}));
  // Nine notes and nine reports: the waits inside the dialog and the help added none.
  EXPECT_EQ(m.focus_log().size(), seen.size());
}

}  // namespace
