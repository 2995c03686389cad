/*
 * Runs the screen that lists the found pairs in two panes, where copies are marked, deleted or
 * searched for anew. Key handlers change the file-level cursor, first row and active side; moving
 * and marking redraw the lists at once, while larger changes return a Reaction for the screen loop
 * to act on. Marks live in the pair table, not here. Drawing reads the cursor's pair unchecked, so
 * the table must hold a pair whenever the lists are drawn, and a search that finds none leaves the
 * screen.
 */
#include "results/result_screen.h"

#include <cstdio>
#include <cstring>

#include "catalogue/dir_lists.h"
#include "catalogue/panes.h"
#include "console/failure_tally.h"
#include "console/help.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/reports.h"
#include "console/screen_loop.h"
#include "platform/machine.h"
#include "results/copy_focus.h"
#include "results/deletion.h"
#include "search/marked_search.h"
#include "search/pair_table.h"
#include "state/shared_state.h"

namespace {

int16_t result_side;
// An index into the whole pair table, not a screen row; it stays between result_top and result_top
// + kPageStep.
int16_t result_cursor;
int16_t result_top;

constexpr int kPageRows = 12;
// One less than a page, so paging keeps one row in view: from top 0 the rows are 0 to 11, from top
// 11 they start at 11. It is also the offset of the last row.
constexpr int kPageStep = 11;
constexpr int kWindowLines = 6;  // the directory window above the pair list
constexpr int kPairListRow = 11;  // below the panes' divider

// The search G repeats.
SearchMode result_mode;

void draw_result_lists();

void draw_result_frames() {
  draw_result_frame(kSource, result_side == kSource);
  draw_result_frame(kTarget, result_side == kTarget);
}

void draw_result_screen() {
  draw_result_frames();
  draw_result_key_guide();
  draw_result_lists();
}

// The list draws only rows that have a pair, so without the clearing a shorter table would leave
// old lines below it.
void redraw_result_panes() {
  clear_result_panes();
  draw_result_screen();
}

void repaint_result_screen() {
  con_printf("\e[2J");
  draw_screen_frame();
  draw_result_screen();
}

// The result is a format with one %s for the finished line. The cursor shows only on the active
// side, and a marked line under it gets a colour of its own, so the mark stays visible there.
const char* pair_line_format(int side, int p) {
  bool marked = pairs.marked(side, p);
  if (side != result_side) return marked ? "\e[44m%s\e[0m" : "\e[34m%s\e[0m";
  if (p == result_cursor) return marked ? "\e[45m%s\e[0m" : "\e[43m%s\e[0m";
  return marked ? "\e[41m%s\e[0m" : "\e[37m%s\e[0m";
}

void draw_pair_line(int side, int p, int row) {
  char name[kNameFieldBytes];
  pairs.read_name(side, p, name);
  char line[64];
  // The mark covers two cells, so an unmarked line starts with two blanks to keep the columns
  // aligned.
  snprintf(line, sizeof line, pairs.marked(side, p) ? "◎%-14s [%10s Byte]" : "  %-14s [%10s Byte]",
           name, pairs.size(p).text);
  goto_xy(kPaneColumn[side], row);
  con_printf(pair_line_format(side, p), line);
}

void draw_pair_list() {
  // The end is tested after drawing, so at least one row is drawn; it stops at the last pair or
  // the twelfth row, whichever comes first.
  for (int i = 0;; ++i) {
    int p = result_top + i;
    draw_pair_line(kSource, p, kPairListRow + i);
    draw_pair_line(kTarget, p, kPairListRow + i);
    if (p == pairs.count() - 1 || i == kPageRows - 1) break;
  }
}

void draw_result_lists() {
  draw_pair_list();
  draw_dir_window(kSource, pairs.dir(kSource, result_cursor), kWindowLines);
  draw_dir_window(kTarget, pairs.dir(kTarget, result_cursor), kWindowLines);
}

// Changes the position without drawing, so that key_space can mark, move and then draw once. With
// top 0 and cursor 11, a step gives top 1 and cursor 12, still the last row.
void move_down() {
  if (result_cursor >= pairs.count() - 1) return;
  if (result_cursor == result_top + kPageStep) ++result_top;
  ++result_cursor;
}

void key_up() {
  if (result_cursor == 0) return;
  if (result_cursor == result_top) --result_top;
  --result_cursor;
  draw_result_lists();
}

void key_down() {
  if (result_cursor >= pairs.count() - 1) return;
  move_down();
  draw_result_lists();
}

// With 30 pairs the top goes 0, 11, 18: the last step is cut short so that the page stays full,
// and the cursor moves only if it would fall above the top. A list that fits one page sends the
// cursor to its last pair.
void key_page_down() {
  int n = pairs.count();
  if (n > kPageRows && result_top + kPageStep <= n - kPageRows) {
    result_top += kPageStep;
    result_cursor = result_top;
  } else if (n > kPageRows) {
    result_top = n - kPageRows;
    if (result_cursor < result_top) result_cursor = result_top;
  } else {
    result_cursor = n - 1;
  }
  draw_result_lists();
}

// From top 18 the steps are 7, then 0; the cursor goes to the first row each time.
void key_page_up() {
  if (pairs.count() > kPageRows && result_top >= kPageStep) {
    result_top -= kPageStep;
    result_cursor = result_top;
  } else {
    result_top = 0;
    result_cursor = 0;
  }
  draw_result_lists();
}

void focus(int side) {
  if (result_side == side) return;
  result_side = side;
  draw_result_frames();
  draw_result_lists();
}

// At most one copy of a pair is marked: marking one side unmarks the other.
void key_space() {
  if (pairs.marked(result_side, result_cursor)) {
    pairs.set_mark(result_side, result_cursor, false);
  } else {
    pairs.set_mark(result_side, result_cursor, true);
    pairs.set_mark(1 - result_side, result_cursor, false);
  }
  move_down();
  draw_result_lists();
}

// Marks the active side's copy of every pair, or clears them when all were marked already: 3 of 5
// marked become 5, the next press leaves none. The other side is cleared either way, as a pair may
// have only one mark.
void key_home() {
  int marked = 0;
  for (int p = 0; p < pairs.count(); ++p) marked += pairs.marked(result_side, p);
  bool all = marked == pairs.count();
  for (int p = 0; p < pairs.count(); ++p) {
    pairs.set_mark(result_side, p, !all);
    pairs.set_mark(1 - result_side, p, false);
  }
  draw_result_lists();
}

void run_search() {
  if (result_mode == SearchMode::kSingleDir) {
    search_single_dir();
  } else {
    search_cross();
  }
}

// The search shows its progress on the main screen's panes; a search that
// finds nothing leaves the screen after its report.
Reaction search_again_after_emptying() {
  clear_result_panes();
  draw_main_panes(false);
  run_search();
  if (pairs.count() == 0) {
    report_no_duplicates();
    return Reaction::kLeave;
  }
  result_cursor = 0;
  result_top = 0;
  pairs.clear_marks();
  return Reaction::kPanes;
}

// The cursor keeps its place unless the new table no longer reaches it, and
// the first row comes back as far as a shorter table needs to fill the list;
// a search that finds nothing leaves the screen as after an emptying.
Reaction key_research() {
  clear_result_panes();
  draw_main_panes(true);
  run_search();
  pairs.clear_marks();
  if (pairs.count() == 0) {
    report_no_duplicates();
    return Reaction::kLeave;
  }
  // The cursor is settled before the first row. With top 20 and cursor 25, a new table of 28 pairs
  // keeps the cursor and lowers the top to 16, which puts the cursor on the tenth row.
  if (result_cursor >= pairs.count()) {
    result_cursor = 0;
    result_top = 0;
  }
  int last_top = pairs.count() > kPageRows ? pairs.count() - kPageRows : 0;
  if (result_top > last_top) result_top = static_cast<int16_t>(last_top);
  return Reaction::kRepaint;
}

Reaction key_delete() {
  int marked = 0;
  for (int p = 0; p < pairs.count(); ++p) marked += pairs.marked(kSource, p) + pairs.marked(kTarget, p);
  if (marked == 0) {
    report_nothing_to_delete();
    return Reaction::kPanes;
  }
  int16_t left = delete_marked_copies();
  // The walk may have taken rows out of the table, so the old position could lie past its end.
  result_cursor = 0;
  result_top = 0;
  // Pairs left over, marked or not, go back to the list; only an emptied table leads to the
  // question below.
  if (left > 0) return Reaction::kPanes;
  // No copy is left to name: the title names the side's drive, not the
  // last file deleted.
  dos::focus_on(pane[result_side].drive);
  return ask_search_again() == kAnswerYes ? search_again_after_emptying() : Reaction::kLeave;
}

// Keys that have already drawn their own change, and unknown keys, end in kStay.
Reaction act_on_key(uint8_t key) {
  switch (key) {
    case kKeyUp: key_up(); break;
    case kKeyDown: key_down(); break;
    case kKeyPageDown: key_page_down(); break;
    case kKeyPageUp: key_page_up(); break;
    case kKeyLeft: focus(kSource); break;
    case kKeyRight: focus(kTarget); break;
    case kKeySpace: key_space(); break;
    case kKeyHome: key_home(); break;
    case kKeyD: return key_delete();
    case kKeyG: return key_research();
    case kKeyH: show_help(kHelpResultScreen); wait_for_return(); return Reaction::kRepaint;
    case kKeyEsc: return Reaction::kLeave;
    default: break;
  }
  return Reaction::kStay;
}

}  // namespace

// The table must already hold at least one pair, since the lists are drawn before any key is read.
// The side is set before the frames, which show it, and the position and marks are reset because
// they outlive an earlier visit.
void run_result_screen(SearchMode mode) {
  result_mode = mode;
  result_side = current_side;
  draw_result_frames();
  clear_result_panes();
  result_cursor = 0;
  result_top = 0;
  pairs.clear_marks();
  draw_result_key_guide();
  draw_result_lists();
  run_screen_loop({[] { focus_on_copy(result_cursor, result_side); }, act_on_key, redraw_result_panes,
                   repaint_result_screen});
}

