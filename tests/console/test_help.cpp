/*
 * Checks how show_help draws its box over a screen already full of text, for the main screen and
 * the result screen. Each drawing test first gives every row its own letter, then draws the help
 * and reads the cells back, so that anything drawn outside the box or left undrawn inside it
 * shows. Text, colours and the final cursor position are compared; the credit line has a test of
 * its own. The last test shows that drawing waits for no key.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console_run.h"
#include "console/help.h"
#include "console/output.h"

namespace {

using test::ConsoleRun;
using test::repeat;

// Rows 1 to 24 get b to y, all different, so text left in the wrong row is noticed too.
std::string filled_row(int r) { return std::string(80, static_cast<char>('a' + r % 26)); }

void help_over_filled_screen(ConsoleRun& c, int screen) {
  c.run([screen] {
    for (int r = 1; r <= 24; ++r) {
      goto_xy(1, r);
      con_printf("%s", filled_row(r).c_str());
    }
    show_help(screen);
  });
}

// The inside must be 72 screen columns, not characters, since a Japanese character takes two. With
// its edges the box fills columns 4 to 77.
std::string boxed(const std::string& inside) { return "│" + inside + "│"; }

const std::string kBlank = boxed(std::string(72, ' '));

// Rows 6-21 of the box as the screen shows them, the same for both screens
// but for rows 14, 16 and 18.
std::string common_row(int r) {
  switch (r) {
    case 6: return "┌" + repeat("─", 72) + "┐";
    case 10: return boxed("    ↑･↓  :カーソル上下移動             [PAGEUP]  :前ページへ移動      ");
    case 12: return boxed("    ←･→  :検索元/先 移動               [PAGEDOWN]:次ページへ移動      ");
    case 20: return boxed(std::string(26, ' ') + "<< Hit Return Key >>" + std::string(26, ' '));
    case 21: return "└" + repeat("─", 72) + "┘";
    // The blank rows between the texts: 8, 9, 11, 13, 15, 17 and 19.
    default: return kBlank;
  }
}

// The rows are given without their edges; name becomes the end of the test's name.
struct HelpCase {
  const char* name;
  int screen;
  const char* row14;
  const char* row16;
  const char* row18;
};

class ShowHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(ShowHelp, DrawsTheBoxOfItsScreenAndNothingElse) {
  const HelpCase& p = GetParam();
  ConsoleRun c;
  help_over_filled_screen(c, p.screen);
  for (int r = 6; r <= 21; ++r) {
    // The credit line, which CreditLineIsMagentaBetweenPlainEdges checks.
    if (r == 7) continue;
    std::string expected = r == 14 ? boxed(p.row14) : r == 16 ? boxed(p.row16)
                         : r == 18 ? boxed(p.row18) : common_row(r);
    EXPECT_EQ(c.text(4, r, 74), expected) << "row " << r;
    EXPECT_EQ(c.text(1, r, 3), filled_row(r).substr(0, 3)) << "row " << r;
    EXPECT_EQ(c.text(78, r, 3), filled_row(r).substr(0, 3)) << "row " << r;
  }
  for (int r : {1, 2, 3, 4, 5, 22, 23, 24}) {
    EXPECT_EQ(c.machine.screen().row_text(r), filled_row(r)) << "row " << r;
  }
  // Key names on yellow; the prompt yellow text; the cursor just after it.
  EXPECT_EQ(c.cell(9, 10).bg, 43);   // ↑
  EXPECT_EQ(c.cell(11, 10).bg, 0);   // ･
  // Three spaces follow the edge in column 4, so the bracket is in column 8 and SPACE in 9 to 13.
  EXPECT_EQ(c.cell(8, 14).bg, 0);    // [
  EXPECT_EQ(c.cell(9, 14).bg, 43);   // SPACE
  EXPECT_EQ(c.cell(13, 14).bg, 43);
  EXPECT_EQ(c.cell(14, 14).bg, 0);   // ]
  // The 20 characters of the prompt come after 26 spaces, so they fill columns 31 to 50.
  EXPECT_EQ(c.cell(31, 20).fg, 33);
  EXPECT_EQ(c.cell(50, 20).fg, 33);
  EXPECT_EQ(c.cell(51, 20).fg, 0);
  EXPECT_EQ(c.machine.screen().cursor_column(), 51);
  EXPECT_EQ(c.machine.screen().cursor_row(), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ShowHelp,
    ::testing::Values(
        HelpCase{"main", kHelpMainScreen,
                 "   [SPACE] :ディレクトリ選択/解除        [ L ]     :ドライブ変更        ",
                 "   [HOME]  :ディレクトリ全選択/全解除    [ G ]     :検索実行            ",
                 "   [ H ]   :この画面の表示               [ESC]     :終了                "},
        HelpCase{"result", kHelpResultScreen,
                 "   [SPACE] :削除ファイル選択/解除        [ G ]     :再検索実行          ",
                 "   [HOME]  :削除ファイル全選択/全解除    [ D       :削除実行            ",
                 "   [ H ]   :この画面の表示               [ESC]     :戻る                "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShowHelp, CreditLineIsMagentaBetweenPlainEdges) {
  for (int screen : {kHelpMainScreen, kHelpResultScreen}) {
    ConsoleRun c;
    help_over_filled_screen(c, screen);
    EXPECT_EQ(c.text(4, 7, 1), "│");
    EXPECT_EQ(c.text(77, 7, 1), "│");
    EXPECT_EQ(c.cell(4, 7).bg, 0);
    EXPECT_EQ(c.cell(77, 7).bg, 0);
    for (int col = 5; col <= 76; ++col) EXPECT_EQ(c.cell(col, 7).bg, 45) << col;
    EXPECT_NE(c.text(5, 7, 72).find("futago"), std::string::npos);
  }
}

TEST(ShowHelp, ReadsNoKey) {
  ConsoleRun c;
  // No key is scripted, so a wait would end the run with kScriptExhausted instead of kReturned.
  EXPECT_EQ(c.run([] { show_help(kHelpMainScreen); }), platform::ScriptedMachine::kReturned);
  EXPECT_EQ(c.machine.keys_waited(), 0);
}

}  // namespace
