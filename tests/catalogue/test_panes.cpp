// The directory panes and their message lines, called on the main screen of
// a scripted session.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue_helpers.h"
#include "catalogue/panes.h"
#include "console/output.h"
#include "support/session.h"

namespace {

using platform::ScriptedMachine;
using platform::key_esc;

// One pane line's whole field: columns 5 to 38 on the source side, 43 to 76 on the target side.
const std::string kBlank(34, ' ');

// A drive with `n` directories, the root included.
void make_flat(const test::TempTree& t, int n) {
  // Starts at 1 because the root is one of the n: 1 makes no directory, 10 makes D01 to D09. The
  // two digits keep name order equal to number order.
  for (int k = 1; k < n; ++k) {
    char name[16];
    snprintf(name, sizeof name, "D%02d", k);
    t.dir(name);
  }
}

// Runs `step` when the main screen first waits for a key, then leaves.
void at_main_screen(int directories, const std::function<void(ScriptedMachine&)>& step) {
  test::TempTree t;
  make_flat(t, directories);
  ScriptedMachine m(test::drive_c(t));
  // The action is scripted before the Esc, so the step runs and checks the live screen while the
  // session is still open.
  m.action([&] { step(m); });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
}

void write_at(int column, int row, const char* text) {
  goto_xy(column, row);
  con_printf("%s", text);
}

// A foreground and background pair as test::cell_colour takes them: numbers in the 30s and 40s, or
// 0.
struct Colour {
  int fg;
  int bg;
};

TEST(DrawPane, ColoursShowCursorMarksAndFocus) {
  struct Case {
    int focus_side;
    bool cursor_marked;
    Colour cursor, marked, plain;
  };
  const Case cases[] = {
      {kSource, false, {0, 43}, {0, 41}, {37, 0}},
      {kSource, true, {0, 45}, {0, 41}, {37, 0}},
      {kTarget, false, {34, 0}, {0, 44}, {34, 0}},
      {kTarget, true, {0, 44}, {0, 44}, {34, 0}},
  };
  for (const Case& c : cases) {
    at_main_screen(10, [&](ScriptedMachine& m) {
      current_side = static_cast<int16_t>(c.focus_side);
      pane[kSource].cursor = 2;
      pane[kSource].marks[2] = c.cursor_marked ? 1 : 0;
      pane[kSource].marks[5] = 1;
      draw_pane(kSource, current_side == kSource);
      // The first and last columns of the field: the colour must run past the end of the short
      // name.
      for (int col : {5, 38}) {
        EXPECT_TRUE(test::cell_colour(m, col, 6, c.cursor.fg, c.cursor.bg)) << c.focus_side << c.cursor_marked;
        EXPECT_TRUE(test::cell_colour(m, col, 9, c.marked.fg, c.marked.bg)) << c.focus_side;
        EXPECT_TRUE(test::cell_colour(m, col, 4, c.plain.fg, c.plain.bg)) << c.focus_side;
      }
      current_side = kSource;
    });
  }
}

TEST(DrawPane, DrawsTheWindowFromTop) {
  at_main_screen(40, [](ScriptedMachine& m) {
    pane[kSource].top = 25;
    pane[kSource].cursor = 30;
    draw_pane(kSource, current_side == kSource);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(test::text(m, 5, 4 + i, 34), test::shown_line(kSource, 25 + i)) << i;
    pane[kSource].top = 0;
    pane[kSource].cursor = 0;
    draw_pane(kSource, current_side == kSource);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(test::text(m, 5, 4 + i, 34), test::shown_line(kSource, i)) << i;
  });
}

// A line keeps its first 34 bytes, which may end on the first byte of a
// double-byte character. Drawn where another line stood, it still covers its
// whole field: no name that does not exist (ABCDEFGH.X) shows.
TEST(DrawPane, ALineCutInsideACharacterCoversItsWholeField) {
  test::TempTree t;
  // Twelve connectors (24 bytes) before names at depth 13.
  std::string parent = "L2/L3/L4/L5/L6/L7/L8/L9/L10/L11/L12";
  t.dir(parent + "/ABCDEFG4.XYZ");
  t.dir(parent + "/ABCDEFGH.あ");
  ScriptedMachine m(test::drive_c(t));
  m.action([&] {
    std::string dos_parent = "C:\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\L11\\L12\\";
    std::vector<std::string> paths = test::side_paths(kSource);
    int other = test::index_of(paths, dos_parent + "ABCDEFG4.XYZ");
    int cut = test::index_of(paths, dos_parent + "ABCDEFGH.あ");
    // A failed ASSERT leaves only this lambda, before a negative index could become the pane's top
    // and cursor; the scripted Esc still ends the session.
    ASSERT_GE(other, 0);
    ASSERT_GE(cut, 0);
    std::string raw = test::pane_line(kSource, cut);
    // 24 bytes of connectors and the 9 of "ABCDEFGH." leave room for one byte more, the first half
    // of あ.
    ASSERT_EQ(raw.substr(24), "ABCDEFGH." + test::sjis("あ").substr(0, 1));
    // Each line is drawn as the top one, so both land on row 4, the cut one last. The other line
    // ends in "ABCDEFG4.X", whose X in column 38 would remain if the lone half character did not
    // cover its cell.
    for (int index : {other, cut}) {
      pane[kSource].top = pane[kSource].cursor = static_cast<int16_t>(index);
      draw_pane(kSource, current_side == kSource);
    }
    // The name starts at column 29, which is 5 plus the 24 columns of connectors.
    EXPECT_EQ(test::text(m, 29, 4, 10), "ABCDEFGH. ");
    EXPECT_EQ(test::text(m, 5, 4, 34), test::shown_line(kSource, cut));
    EXPECT_TRUE(test::cell_colour(m, 38, 4, 0, 43)) << "the cursor line's colour to its end";
  });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
}

// Only rows 4 to 3 + n are drawn: with 1 directory the sentinels stay from row 5 down, with 10
// from row 14 down.
TEST(DrawPane, ShortListLeavesTheRowsBelowAlone) {
  for (int n : {1, 10}) {
    at_main_screen(n, [n](ScriptedMachine& m) {
      for (int row = 4; row <= 18; ++row) write_at(5, row, "sentinel");
      draw_pane(kSource, current_side == kSource);
      EXPECT_EQ(test::text(m, 5, 4, 34), test::padded("C:\\"));
      EXPECT_EQ(test::text(m, 5, 3 + n, 34), test::shown_line(kSource, n - 1));
      for (int row = 4 + n; row <= 18; ++row) EXPECT_EQ(test::text(m, 5, row, 8), "sentinel") << row;
    });
  }
}

TEST(DrawPane, CursorOutsideTheWindowHighlightsNothing) {
  for (int cursor : {3, 20}) {
    at_main_screen(40, [cursor](ScriptedMachine& m) {
      pane[kSource].top = cursor == 3 ? 10 : 0;
      pane[kSource].cursor = static_cast<int16_t>(cursor);
      draw_pane(kSource, current_side == kSource);
      for (int row = 4; row <= 18; ++row) EXPECT_TRUE(test::cell_colour(m, 5, row, 37, 0)) << cursor << " " << row;
    });
  }
}

// Messages use rows 20 to 22 of their own pane and enter at the bottom, so the fourth pushes A off
// the top.
TEST(PaneMessage, NewestLineLastAndABellEach) {
  at_main_screen(3, [](ScriptedMachine& m) {
    long bells = m.screen().bells();
    for (const char* text : {"A", "B", "C", "D"}) pane_message(kSource, text);
    EXPECT_EQ(m.screen().bells(), bells + 4);
    EXPECT_EQ(test::text(m, 5, 20, 34), test::padded("B"));
    EXPECT_EQ(test::text(m, 5, 21, 34), test::padded("C"));
    EXPECT_EQ(test::text(m, 5, 22, 34), test::padded("D"));
    for (int row = 20; row <= 22; ++row) EXPECT_EQ(test::text(m, 43, row, 34), kBlank);

    pane_message(kTarget, "0123456789012345678901234567890123456789");
    // The 40 characters are cut to 34, ending in 3; the space and the frame that follow show that
    // nothing ran over.
    EXPECT_EQ(test::text(m, 43, 22, 36), "0123456789012345678901234567890123 │");
    EXPECT_EQ(test::text(m, 43, 21, 34), kBlank);
    EXPECT_EQ(test::text(m, 5, 22, 34), test::padded("D"));

    bells = m.screen().bells();
    // Side 2 is neither pane: no bell and no text, yet the message rows of both panes are blanked.
    pane_message(2, "ignored");
    EXPECT_EQ(m.screen().bells(), bells);
    for (int row = 20; row <= 22; ++row) {
      EXPECT_EQ(test::text(m, 5, row, 34), kBlank);
      EXPECT_EQ(test::text(m, 43, row, 34), kBlank);
    }
    pane_message(kSource, "E");  // the blanked lines move up with it
    EXPECT_EQ(test::text(m, 5, 21, 34), kBlank);
    EXPECT_EQ(test::text(m, 5, 22, 34), test::padded("E"));
  });
}

TEST(ClearPanes, BlanksBothPanesAndKeepsTheFrames) {
  at_main_screen(20, [](ScriptedMachine& m) {
    pane_message(kSource, "message");
    pane_message(kTarget, "message");
    // Taken before the clearing, so that the divider and the bottom frame can be compared with
    // themselves afterwards.
    std::string divider = test::text(m, 3, 19, 38);
    std::string bottom = test::text(m, 41, 23, 38);
    clear_panes();
    // Rows 4, 11 and 18 belong to the directory list, 20 and 22 to the messages. The 38 columns
    // take in the frame on both sides.
    for (int row : {4, 11, 18, 20, 22}) {
      EXPECT_EQ(test::text(m, 3, row, 38), "│ " + kBlank + " │") << row;
      EXPECT_EQ(test::text(m, 41, row, 38), "│ " + kBlank + " │") << row;
    }
    EXPECT_EQ(test::text(m, 3, 19, 38), divider);
    EXPECT_EQ(test::text(m, 41, 23, 38), bottom);
    // Six bytes are two frame characters in UTF-8. This proves that the row compared really was
    // the divider and not a blank row.
    EXPECT_EQ(divider.substr(0, 6), "├─");
  });
}

// Row 10 is the one left alone here. Row 19, the divider between directories and messages on the
// main screen, is blanked like the rest.
TEST(ClearResultPanes, SkipsTheDividerRow) {
  at_main_screen(3, [](ScriptedMachine& m) {
    const std::string xs(34, 'X');
    for (int row = 4; row <= 22; ++row) {
      write_at(5, row, xs.c_str());
      write_at(43, row, xs.c_str());
    }
    clear_result_panes();
    for (int row = 4; row <= 22; ++row) {
      const std::string& expected = row == 10 ? xs : kBlank;
      EXPECT_EQ(test::text(m, 5, row, 34), expected) << row;
      EXPECT_EQ(test::text(m, 43, row, 34), expected) << row;
    }
    EXPECT_EQ(test::text(m, 3, 23, 2), "└─");
  });
}

}  // namespace
