/*
 * Checks the console drawing routines by their results, either as the exact bytes sent or as the
 * screen those bytes leave behind. The drawing calls go into ConsoleRun::run, and the output, text
 * and cells are read once run has come back. Columns and rows count from 1 and widths are in
 * screen columns, so an arrow or kanji takes two while a frame glyph takes one. The main and
 * result screens share parameterised tests, which receive the drawing function and its expected
 * layout as data.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console_run.h"
#include "console/output.h"

namespace {

using test::ConsoleRun;
using test::repeat;

// Rows 1-24 filled with a letter each, so that tests see what a drawing
// leaves alone.
void fill_screen() {
  // Row 1 gets 'b' and row 24 gets 'y', with no letter used twice, so a row that moved would show.
  // Row 25 stays unfilled and cannot be compared with filled_row.
  for (int r = 1; r <= 24; ++r) {
    goto_xy(1, r);
    con_printf("%s", std::string(80, static_cast<char>('a' + r % 26)).c_str());
  }
}

std::string filled_row(int r) { return std::string(80, static_cast<char>('a' + r % 26)); }

// The arguments are column, row, but they are sent as row;column. They go out unchanged, so 0,
// negative and four-digit values appear in the sequence as given.
TEST(GotoXy, SendsTheRowFirst) {
  ConsoleRun c;
  c.run([] {
    goto_xy(5, 4);
    goto_xy(80, 25);
    goto_xy(0, 10);
    goto_xy(-3, 7);
    goto_xy(1234, 1);
  });
  EXPECT_EQ(c.machine.output(), "\x1b[4;5H\x1b[25;80H\x1b[10;0H\x1b[7;-3H\x1b[1;1234H");
}

TEST(ConPrintf, WritesLongTextsWhole) {
  ConsoleRun c;
  // Longer than any fixed buffer: a stored path can hold up to 1023 levels.
  std::string path = "C:" + repeat("\\ABCDEFGH.EXT", 400);
  // 400 levels of 13 bytes plus the drive make 5202 bytes. The colour sequences on both sides show
  // that neither end is cut.
  c.run([&] { con_printf("\x1b[31m%s\x1b[0m", path.c_str()); });
  EXPECT_EQ(c.machine.output(), "\x1b[31m" + path + "\x1b[0m");
}

TEST(ScreenFrame, TitleBarEdgesAndBottomRowWithoutScrolling) {
  ConsoleRun c;
  c.run([] {
    con_printf("\x1b[>1h");  // the bottom line is off while the program runs
    draw_screen_frame();
  });
  EXPECT_EQ(c.text(1, 1, 2), "┌─");
  EXPECT_EQ(c.text(79, 1, 2), "─┐");
  std::string title = c.text(3, 1, 76);
  EXPECT_NE(title.find("futago"), std::string::npos) << title;
  for (int col = 3; col <= 78; ++col) {
    EXPECT_EQ(c.cell(col, 1).fg, 30) << col;
    EXPECT_EQ(c.cell(col, 1).bg, 47) << col;
  }
  EXPECT_EQ(c.cell(1, 1).bg, 0);
  EXPECT_EQ(c.cell(79, 1).bg, 0);
  for (int r = 2; r <= 23; ++r) {
    EXPECT_EQ(c.text(1, r, 2), "│ ") << r;
    EXPECT_EQ(c.text(79, r, 2), " │") << r;
  }
  // A scroll set off by the corner glyph in column 80 would lift this row to 23 and the title off
  // row 1.
  EXPECT_EQ(c.machine.screen().row_text(24), "└" + repeat("─", 78) + "┘");
  EXPECT_EQ(c.machine.screen().row_text(25), std::string(80, ' '));
}

struct GuideCase {
  const char* name;
  void (*draw)();
  // Must fill exactly 74 columns, inner padding included, because it is compared with columns 4 to
  // 77 as a whole.
  const char* text;
};

class KeyGuide : public ::testing::TestWithParam<GuideCase> {};

TEST_P(KeyGuide, CoversColumns4To77AndKeepsTheFrameEdge) {
  ConsoleRun c;
  c.run([] {
    draw_screen_frame();
    GetParam().draw();
  });
  EXPECT_EQ(c.text(4, 24, 74), GetParam().text);
  EXPECT_EQ(c.text(1, 24, 3), "└──");
  EXPECT_EQ(c.text(78, 24, 3), "──┘");
  // Key names on yellow, the rest in the default colours.
  EXPECT_EQ(c.cell(4, 24).bg, 43);   // ↑
  // ↑ fills columns 4 and 5, so the dot falls in column 6.
  EXPECT_EQ(c.cell(6, 24).bg, 0);    // ･
  EXPECT_EQ(c.cell(76, 24).bg, 0);   // the last character
  EXPECT_EQ(c.cell(77, 24).bg, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, KeyGuide,
    ::testing::Values(
        GuideCase{"main", draw_main_key_guide,
                  "↑･↓:移動 ←･→:画面切替 SPACE,HOME:選択 L:Drive変更 G:検索実行  ESC:終了"},
        GuideCase{"result", draw_result_key_guide,
                  "↑･↓:移動 ←･→:画面切替 SPACE,HOME:選択 G:再検索    D:削除実行  ESC:戻る"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyGuide, MiddleDotIsTheSingleHalfWidthByte) {
  ConsoleRun c;
  c.run(draw_main_key_guide);
  // 0xA5 is the half-width middle dot in code page 932. It stands between a colour reset and the
  // yellow of the next key.
  EXPECT_NE(c.machine.output().find("\x1b[0m\xA5\x1b[43m"), std::string::npos);
}

struct FrameCase {
  const char* name;
  void (*draw)(int, int);
  int divider_row;
  const char* source_header;
  const char* target_header;
};

class PaneFrames : public ::testing::TestWithParam<FrameCase> {};

// The frame of one pane between columns left and left + 37.
void expect_frame(const ConsoleRun& c, int left, int divider_row, int colour) {
  auto edge = [&](int row, const char* l, const char* r) {
    // The 38 columns are one corner, 36 dashes and the other corner, so a pane at column 3 ends at
    // 40 and one at 41 ends at 78.
    EXPECT_EQ(c.text(left, row, 38), l + repeat("─", 36) + r) << "row " << row;
  };
  edge(3, "┌", "┐");
  edge(divider_row, "├", "┤");
  edge(23, "└", "┘");
  for (int r = 4; r <= 22; ++r) {
    // The divider row has a dash next to its edge where the other rows have a blank, and edge has
    // already checked it.
    if (r == divider_row) continue;
    EXPECT_EQ(c.text(left, r, 2), "│ ") << "row " << r;
    EXPECT_EQ(c.text(left + 36, r, 2), " │") << "row " << r;
  }
  for (int r = 3; r <= 23; ++r) {
    EXPECT_EQ(c.cell(left, r).fg, colour) << "row " << r;
    EXPECT_EQ(c.cell(left + 37, r).fg, colour) << "row " << r;
  }
}

TEST_P(PaneFrames, ActiveCyanInactiveBlueHeadersBlackOnGreen) {
  const FrameCase& f = GetParam();
  for (int active_side : {0, 1}) {
    ConsoleRun c;
    c.run([&] {
      f.draw(0, active_side == 0);
      f.draw(1, active_side == 1);
    });
    SCOPED_TRACE(active_side);
    expect_frame(c, 3, f.divider_row, active_side == 0 ? 36 : 34);
    expect_frame(c, 41, f.divider_row, active_side == 1 ? 36 : 34);
    EXPECT_EQ(c.text(4, 2, 36), f.source_header);
    EXPECT_EQ(c.text(42, 2, 36), f.target_header);
    for (int col : {4, 39, 42, 77}) {
      EXPECT_EQ(c.cell(col, 2).fg, 30) << col;
      EXPECT_EQ(c.cell(col, 2).bg, 42) << col;
    }
    EXPECT_EQ(c.cell(3, 2).bg, 0);
    EXPECT_EQ(c.cell(40, 2).bg, 0);
    // Inside the frames nothing is written.
    EXPECT_EQ(c.text(5, 4, 34), std::string(34, ' '));
    EXPECT_EQ(c.text(43, 21, 34), std::string(34, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PaneFrames,
    ::testing::Values(
        FrameCase{"main", draw_pane_frame, 19, "         検索元ディレクトリ         ",
                  "         検索先ディレクトリ         "},
        FrameCase{"result", draw_result_frame, 10, "        検索元側重複ファイル        ",
                  "        検索先側重複ファイル        "}),
    [](const auto& info) { return std::string(info.param.name); });

// The two dividers sit on different rows, 19 and 10. The clear in between matters because the
// frames leave their inside unwritten, so the old dashes in row 19 would otherwise stay.
TEST(PaneFrames, ResultFrameAfterClearLeavesNothingOfTheMainDivider) {
  ConsoleRun c;
  c.run([] {
    draw_pane_frame(0, 1);
    draw_pane_frame(1, 0);
    con_printf("\x1b[2J");
    draw_result_frame(0, 1);
    draw_result_frame(1, 0);
  });
  EXPECT_EQ(c.text(3, 19, 38), "│ " + std::string(34, ' ') + " │");
  EXPECT_EQ(c.text(41, 19, 38), "│ " + std::string(34, ' ') + " │");
  EXPECT_EQ(c.text(3, 10, 2), "├─");
}

TEST(ReportBox, BlanksItsInsideAndLeavesTheRestAlone) {
  ConsoleRun c;
  c.run([] {
    fill_screen();
    draw_report_box();
  });
  EXPECT_EQ(c.text(4, 5, 74), "┌" + repeat("─", 72) + "┐");
  for (int r = 6; r <= 9; ++r) EXPECT_EQ(c.text(4, r, 74), "│" + std::string(72, ' ') + "│");
  EXPECT_EQ(c.text(4, 10, 74), "└" + repeat("─", 72) + "┘");
  for (int r = 5; r <= 10; ++r) {
    EXPECT_EQ(c.text(1, r, 3), filled_row(r).substr(0, 3));
    EXPECT_EQ(c.text(78, r, 3), filled_row(r).substr(0, 3));
    for (int col = 4; col <= 77; ++col) EXPECT_EQ(c.cell(col, r).bg, 0);
  }
  for (int r : {1, 2, 3, 4, 11, 12, 23, 24}) EXPECT_EQ(c.machine.screen().row_text(r), filled_row(r));
}

}  // namespace
