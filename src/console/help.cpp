/*
 * Paints a fixed key summary on rows 6 to 21, shared by both screens except for three rows taken
 * from a table. The rows are printf formats: colour escapes sit inside the text, and the side
 * borders come in as arguments. Nothing here waits for the Return key the prompt asks for, or
 * restores what the box covers.
 */
#include "console/help.h"

#include "console/output.h"
#include "platform/machine.h"

namespace {

// The rows that name a screen's own keys, for rows 14, 16 and 18.
struct ScreenKeys {
  const char* row14;
  const char* row16;
  const char* row18;
};

// Index 0 is the main screen, 1 the result screen. Each string must hold exactly two %c, since
// help_line passes two glyphs.
constexpr ScreenKeys kScreenKeys[2] = {
    {"%c   [\e[43mSPACE\e[0m] :ディレクトリ選択/解除        [\e[43m L \e[0m]     :ドライブ変更        %c",
     "%c   [\e[43mHOME\e[0m]  :ディレクトリ全選択/全解除    [\e[43m G \e[0m]     :検索実行            %c",
     "%c   [\e[43m H \e[0m]   :この画面の表示               [\e[43mESC\e[0m]     :終了                %c"},
    {"%c   [\e[43mSPACE\e[0m] :削除ファイル選択/解除        [\e[43m G \e[0m]     :再検索実行          %c",
     "%c   [\e[43mHOME\e[0m]  :削除ファイル全選択/全解除    [\e[43m D \e[0m      :削除実行            %c",
     "%c   [\e[43m H \e[0m]   :この画面の表示               [\e[43mESC\e[0m]     :戻る                %c"},
};

// A line of the box, its format holding a glyph-5 "%c" at both ends.
void help_line(int row, const char* format) {
  goto_xy(4, row);
  con_printf(format, kGlyphVertical, kGlyphVertical);
}

}  // namespace

void show_help(int screen) {
  // Any value but kHelpResultScreen gets the main screen's rows.
  const ScreenKeys& keys = kScreenKeys[screen == kHelpResultScreen ? 1 : 0];
  dos::gloss(screen == kHelpResultScreen ? dos::Gloss::kResultHelp : dos::Gloss::kMainHelp);
  draw_box_edge(6, kGlyphTopLeft, kGlyphTopRight);
  help_line(7, "%c\e[45m                   futago  --  二画面重複ファイル検索                   \e[0m%c");
  draw_box_blank_line(8);
  draw_box_blank_line(9);
  help_line(10, "%c    \e[43m↑\e[0m･\e[43m↓\e[0m  :カーソル上下移動             [\e[43mPAGEUP\e[0m]  :前ページへ移動      %c");
  draw_box_blank_line(11);
  help_line(12, "%c    \e[43m←\e[0m･\e[43m→\e[0m  :検索元/先 移動               [\e[43mPAGEDOWN\e[0m]:次ページへ移動      %c");
  draw_box_blank_line(13);
  help_line(14, keys.row14);
  draw_box_blank_line(15);
  help_line(16, keys.row16);
  draw_box_blank_line(17);
  help_line(18, keys.row18);
  draw_box_blank_line(19);
  draw_box_blank_line(20);
  draw_box_edge(21, kGlyphBottomLeft, kGlyphBottomRight);
  // Comes after row 20 is drawn blank, as it writes over that line.
  goto_xy(31, 20);
  con_printf("\e[33m<< Hit Return Key >>\e[0m");
}
