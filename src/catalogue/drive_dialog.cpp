/*
 * Draws a small box over the focused pane and waits there for a letter or Esc, dropping other keys
 * without a redraw; the box is still on screen when the choice returns, and the drive is not
 * checked here.
 */
#include "catalogue/drive_dialog.h"


#include "catalogue/panes.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "platform/machine.h"
#include "state/shared_state.h"

namespace {

// Centred in a pane: 34 columns less 14 leave 10 on either side, the offset draw_box adds to x.
constexpr int kBoxWidth = 14;

void draw_box(int x, int y) {
  int column = x + 10;
  draw_edge(column, y + 6, kBoxWidth, kGlyphTopLeft, kGlyphTopRight);
  goto_xy(column, y + 7);
  con_printf("%c \e[43mDrive 変更\e[0m %c", kGlyphVertical, kGlyphVertical);
  goto_xy(column, y + 8);
  con_printf("%c            %c", kGlyphVertical, kGlyphVertical);
  goto_xy(column, y + 9);
  con_printf("%c \e[31m中止:[ESC]\e[0m %c", kGlyphVertical, kGlyphVertical);
  goto_xy(column, y + 10);
  con_printf("%c  %s --> ?  %c", kGlyphVertical, pane[current_side].drive, kGlyphVertical);
  draw_edge(column, y + 11, kBoxWidth, kGlyphBottomLeft, kGlyphBottomRight);
}

}  // namespace

DriveName choose_drive() {
  dos::gloss(dos::Gloss::kDriveDialog);
  draw_box(kPaneColumn[current_side], kPaneFirstRow);
  for (;;) {
    uint8_t key = read_key();
    if (key == kKeyEsc) return {{pane[current_side].drive[0], pane[current_side].drive[1], '\0'}};
    // Codes 1 to 26 follow the alphabet, so 3 gives 'A' + 2, drive C:.
    if (key >= 1 && key <= 26) return {{static_cast<char>('A' + key - 1), ':', '\0'}};
  }
}
