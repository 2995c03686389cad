#include "catalogue/panes.h"

#include <cstdio>
#include <cstring>

#include "catalogue/dir_lists.h"
#include "console/output.h"
#include "platform/machine.h"
#include "state/shared_state.h"
#include "streams/streams.h"

namespace {

constexpr int kMessageRows = 3;
constexpr size_t kMessageWidth = 34;  // as "%-34s" writes a message
constexpr int kFirstMessageRow = 20;

// Three message lines per side, the newest last: slots 3 * side + k.
char message_slot[2 * kMessageRows][kDisplayLineBytes + 1];

const char kBlankField[] = "                                  ";  // 34 spaces
static_assert(sizeof kBlankField == kDisplayLineBytes + 1);

// Colours by [focus][marked], for the cursor line and for the other lines;
// each is five bytes.
const char* const kCursorColour[2][2] = {
    {"\e[34m", "\e[44m"},
    {"\e[43m", "\e[45m"},
};
const char* const kLineColour[2][2] = {
    {"\e[34m", "\e[44m"},
    {"\e[37m", "\e[41m"},
};
// A directory window's colours by marked: for the directory it is drawn
// around, and for its other lines.
const char* const kWindowDirColour[2] = {"\e[34m", "\e[46m"};
const char* const kWindowLineColour[2] = {"\e[34m", "\e[44m"};
constexpr size_t kColourBytes = 5;
const char kColourOff[] = "\e[0m";

// Pane line `index` of the side on row `row` of its pane, in the colour: the
// bytes of con_printf("<colour>%s\e[0m", line) without the formatting, as
// the search draws its windows again for about every pair it finds. Like
// that text, the line ends at a NUL it holds.
void write_pane_line(int side, int index, int row, const char* colour) {
  char out[kColourBytes + kDisplayLineBytes + sizeof kColourOff];
  char* line = out + kColourBytes;
  memcpy(out, colour, kColourBytes);
  stream_seek(pane_line_stream[side], int32_t{kDisplayLineBytes} * index, 0);
  stream_read(pane_line_stream[side], line, kDisplayLineBytes);
  size_t n = strnlen(line, kDisplayLineBytes);
  memcpy(line + n, kColourOff, sizeof kColourOff - 1);
  goto_xy(kPaneColumn[side], kPaneFirstRow + row);
  dos::console_write(out, kColourBytes + n + sizeof kColourOff - 1);
}

// The first line of a window of `rows` lines that shows directory d of a
// list of `count`: d on its fourth line unless the list's start or end is
// near.
int window_top(int d, int count, int rows) {
  if (d <= 2 || count <= rows) return 0;
  if (d - 3 + rows <= count) return d - 3;
  return count - rows;
}

void blank_field(int column, int row) {
  goto_xy(column, row);
  con_printf("%s", kBlankField);
}

// What con_printf("%-34s", slot) writes.
void write_blank_filled(const char* slot) {
  char text[sizeof message_slot[0]];
  size_t n = strnlen(slot, sizeof text);
  memcpy(text, slot, n);
  if (n < kMessageWidth) memset(text + n, ' ', kMessageWidth - n);
  dos::console_write(text, n < kMessageWidth ? kMessageWidth : n);
}

void show_messages(int side) {
  for (int k = 0; k < kMessageRows; ++k) {
    goto_xy(kPaneColumn[side], kFirstMessageRow + k);
    write_blank_filled(message_slot[kMessageRows * side + k]);
  }
}

}  // namespace

void draw_pane(int side, bool focused) {
  const PaneState& p = pane[side];
  int focus = focused ? 1 : 0;
  for (int i = 0;; ++i) {
    int index = p.top + i;
    int marked = p.marks[index] != 0 ? 1 : 0;
    write_pane_line(side, index, i, index == p.cursor ? kCursorColour[focus][marked] : kLineColour[focus][marked]);
    if (index == p.count - 1 || i == kPaneRows - 1) break;
  }
}

void draw_dir_window(int side, int d, int rows) {
  const PaneState& p = pane[side];
  int top = window_top(d, p.count, rows);
  for (int i = 0; i < rows && top + i < p.count; ++i) {
    int k = top + i;
    int marked = p.marks[k] != 0 ? 1 : 0;
    write_pane_line(side, k, i, k == d ? kWindowDirColour[marked] : kWindowLineColour[marked]);
  }
}

void draw_both_panes() {
  draw_pane(kTarget, current_side == kTarget);
  draw_pane(kSource, current_side == kSource);
}

void draw_pane_frames() {
  draw_pane_frame(kSource, current_side == kSource ? 1 : 0);
  draw_pane_frame(kTarget, current_side == kTarget ? 1 : 0);
}

void draw_main_panes(bool blank_messages) {
  draw_pane_frames();
  if (blank_messages) pane_message(kBlankBothSides, "");
  draw_main_key_guide();
  draw_both_panes();
}

void clear_panes() {
  for (int k = 0; k < kPaneRows; ++k) {
    blank_field(kPaneColumn[kSource], kPaneFirstRow + k);
    blank_field(kPaneColumn[kTarget], kPaneFirstRow + k);
  }
  for (int k = 0; k < kMessageRows; ++k) {
    blank_field(kPaneColumn[kSource], kFirstMessageRow + k);
    blank_field(kPaneColumn[kTarget], kFirstMessageRow + k);
  }
}

void clear_result_panes() {
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k <= 18; ++k) {
      if (k != 6) blank_field(kPaneColumn[side], kPaneFirstRow + k);  // row 10 is the divider
    }
  }
}

void pane_message(int which, const char* text) {
  if (which == kBlankBothSides) {
    for (char* slot : message_slot) memcpy(slot, kBlankField, sizeof kBlankField);
    for (int k = 0; k < kMessageRows; ++k) {
      goto_xy(kPaneColumn[kSource], kFirstMessageRow + k);
      con_printf("%-34s", message_slot[k]);
      goto_xy(kPaneColumn[kTarget], kFirstMessageRow + k);
      con_printf("%-34s", message_slot[kMessageRows + k]);
    }
    return;
  }
  char* first = message_slot[kMessageRows * which];
  memmove(first, first + sizeof message_slot[0], 2 * sizeof message_slot[0]);
  snprintf(first + 2 * sizeof message_slot[0], sizeof message_slot[0], "%s", text);
  show_messages(which);
  dos::console_write(&kBell, 1);
}
