#include "console/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/machine.h"

namespace {

// Room for every write of the screens; only a long path needs more.
constexpr int kWriteBuffer = 2048;

// Colour codes of the pane frames.
constexpr int kActiveFrame = 36;
constexpr int kInactiveFrame = 34;

// The two panes of a screen share one frame layout; they differ in their
// edge columns and their header.
struct PaneFrame {
  int left;
  int right;
  int header_column;
};

constexpr PaneFrame kPaneFrame[2] = {{3, 39, 4}, {41, 77, 42}};

const char* const kPaneHeader[2] = {
    "\e[42;30m         検索元ディレクトリ         \e[0m",
    "\e[42;30m         検索先ディレクトリ         \e[0m",
};

const char* const kResultHeader[2] = {
    "\e[42;30m        検索元側重複ファイル        \e[0m",
    "\e[42;30m        検索先側重複ファイル        \e[0m",
};

void frame_pair(int colour, int column, int row, char first, char second) {
  goto_xy(column, row);
  con_printf("\e[%dm%c%c\e[0m", colour, first, second);
}

// One horizontal edge of a pane: corner, edge pairs, corner.
void frame_edge(int colour, const PaneFrame& f, int row, char left_end, char right_end) {
  frame_pair(colour, f.left, row, left_end, kGlyphHorizontal);
  for (int c = f.left + 2; c <= f.right - 2; c += 2) {
    frame_pair(colour, c, row, kGlyphHorizontal, kGlyphHorizontal);
  }
  frame_pair(colour, f.right, row, kGlyphHorizontal, right_end);
}

void frame_sides(int colour, const PaneFrame& f, int first_row, int last_row) {
  for (int r = first_row; r <= last_row; ++r) {
    goto_xy(f.left, r);
    con_printf("\e[%dm%c \e[0m", colour, kGlyphVertical);
    goto_xy(f.right, r);
    con_printf("\e[%dm %c\e[0m", colour, kGlyphVertical);
  }
}

// Header, frame and divider of one pane; the main screen and the result
// screen differ only in the header and the divider's row.
void draw_frame(int side, int active, const char* header, int divider_row) {
  const PaneFrame& f = kPaneFrame[side];
  int colour = active ? kActiveFrame : kInactiveFrame;
  goto_xy(f.header_column, 2);
  con_printf("%s", header);
  frame_edge(colour, f, 3, kGlyphTopLeft, kGlyphTopRight);
  frame_sides(colour, f, 4, divider_row - 1);
  frame_edge(colour, f, divider_row, kGlyphDividerLeft, kGlyphDividerRight);
  frame_sides(colour, f, divider_row + 1, 22);
  frame_edge(colour, f, 23, kGlyphBottomLeft, kGlyphBottomRight);
}

}  // namespace

void con_printf(const char* format, ...) {
  char buffer[kWriteBuffer];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n >= kWriteBuffer) {
    // Only a very long path comes here; it is written whole, never cut
    // inside a character or before its closing colour reset.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, again);
    dos::console_write(text.data(), static_cast<size_t>(n));
  } else if (n > 0) {
    dos::console_write(buffer, static_cast<size_t>(n));
  }
  va_end(again);
}

namespace {

char* put_decimal(char* out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) *out++ = digits[--k];
  return out;
}

}  // namespace

// The same bytes as con_printf("\e[%d;%dH", row, column), without the
// formatting: the searches move the cursor some ten thousand times.
void goto_xy(int column, int row) {
  if (column < 0 || row < 0) {
    con_printf("\e[%d;%dH", row, column);
    return;
  }
  char text[32] = {'\e', '['};
  char* end = put_decimal(text + 2, row);
  *end++ = ';';
  end = put_decimal(end, column);
  *end++ = 'H';
  dos::console_write(text, static_cast<size_t>(end - text));
}

void write_at(int column, int row, const char* text) {
  goto_xy(column, row);
  con_printf("%s", text);
}

void draw_edge(int column, int row, int width, char left_corner, char right_corner) {
  std::string edge(static_cast<size_t>(width), kGlyphHorizontal);
  edge.front() = left_corner;
  edge.back() = right_corner;
  write_at(column, row, edge.c_str());
}

void draw_screen_frame() {
  goto_xy(1, 1);
  con_printf("%c%c", kGlyphTopLeft, kGlyphHorizontal);
  goto_xy(3, 1);
  con_printf("\e[47;30m                     futago  --  二画面重複ファイル検索                     \e[0m");
  goto_xy(79, 1);
  con_printf("%c%c", kGlyphHorizontal, kGlyphTopRight);
  for (int r = 2; r <= 23; ++r) {
    goto_xy(1, r);
    con_printf("%c ", kGlyphVertical);
    goto_xy(79, r);
    con_printf(" %c", kGlyphVertical);
  }
  goto_xy(1, 24);
  con_printf("%c%c", kGlyphBottomLeft, kGlyphHorizontal);
  for (int c = 3; c <= 77; c += 2) {
    goto_xy(c, 24);
    con_printf("%c%c", kGlyphHorizontal, kGlyphHorizontal);
  }
  goto_xy(79, 24);
  con_printf("%c%c", kGlyphHorizontal, kGlyphBottomRight);
}

void draw_pane_frame(int side, int active) { draw_frame(side, active, kPaneHeader[side], 19); }

void draw_result_frame(int side, int active) { draw_frame(side, active, kResultHeader[side], 10); }

void draw_main_key_guide() {
  goto_xy(4, 24);
  con_printf("\e[43m↑\e[0m･\e[43m↓\e[0m:移動 \e[43m←\e[0m･\e[43m→\e[0m:画面切替 \e[43mSPACE\e[0m,\e[43mHOME\e[0m:選択 \e[43mL\e[0m:Drive変更 \e[43mG\e[0m:検索実行  \e[43mESC\e[0m:終了");
}

void draw_result_key_guide() {
  goto_xy(4, 24);
  con_printf("\e[43m↑\e[0m･\e[43m↓\e[0m:移動 \e[43m←\e[0m･\e[43m→\e[0m:画面切替 \e[43mSPACE\e[0m,\e[43mHOME\e[0m:選択 \e[43mG\e[0m:再検索    \e[43mD\e[0m:削除実行  \e[43mESC\e[0m:戻る");
}

void draw_box_edge(int row, char left_corner, char right_corner) { draw_edge(4, row, 74, left_corner, right_corner); }

void draw_box_blank_line(int row) {
  goto_xy(4, row);
  con_printf("%c%72s%c", kGlyphVertical, "", kGlyphVertical);
}

void draw_report_box() {
  draw_box_edge(5, kGlyphTopLeft, kGlyphTopRight);
  for (int r = 6; r <= 9; ++r) draw_box_blank_line(r);
  draw_box_edge(10, kGlyphBottomLeft, kGlyphBottomRight);
}
