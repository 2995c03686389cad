#include "catalogue/panes.h"

#include <cstdio>
#include <cstring>

#include "state/shared_state.h"
#include "catalogue/dir_lists.h"
#include "console/output.h"
#include "platform/machine.h"
#include "streams/streams.h"

namespace {

constexpr int kMessageRows = 3;
constexpr size_t kMessageWidth = 34;  // as "%-34s" writes a message
constexpr int kFirstMessageRow = 20;

// Three message lines per side, the newest last: slots 3 * side + k.
char message_slot[2 * kMessageRows][kDisplayLineBytes + 1];

const char kBlankField[] = "                                  ";  // 34 spaces
static_assert(sizeof kBlankField == kDisplayLineBytes + 1);

// Formats by [focus][marked], for the cursor line and for the other lines.
const char* const kCursorFormat[2][2] = {
    {"\e[34m%s\e[0m", "\e[44m%s\e[0m"},
    {"\e[43m%s\e[0m", "\e[45m%s\e[0m"},
};
const char* const kLineFormat[2][2] = {
    {"\e[34m%s\e[0m", "\e[44m%s\e[0m"},
    {"\e[37m%s\e[0m", "\e[41m%s\e[0m"},
};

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
    goto_xy(pane_origin[side].column, kFirstMessageRow + k);
    write_blank_filled(message_slot[kMessageRows * side + k]);
  }
}

}  // namespace

void draw_pane(int side, bool focused) {
  const PaneState& p = pane[side];
  int focus = focused ? 1 : 0;
  char line[kDisplayLineBytes + 1];
  for (int i = 0;; ++i) {
    int index = p.top + i;
    stream_seek(pane_line_stream[side], int32_t{kDisplayLineBytes} * index, 0);
    stream_read(pane_line_stream[side], line, kDisplayLineBytes);
    line[kDisplayLineBytes] = '\0';
    bool last_row = index == p.count - 1 || i == kPaneRows - 1;
    int marked = p.marks[index] != 0 ? 1 : 0;
    const char* format = index == p.cursor ? kCursorFormat[focus][marked] : kLineFormat[focus][marked];
    goto_xy(pane_origin[side].column, pane_origin[side].row + i);
    con_printf(format, line);
    if (last_row) break;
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
