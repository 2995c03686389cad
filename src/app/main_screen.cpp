#include "app/main_screen.h"

#include <cstring>

#include "app/dispatch.h"
#include "catalogue/dir_lists.h"
#include "catalogue/drive_dialog.h"
#include "catalogue/panes.h"
#include "catalogue/tree_scan.h"
#include "console/help.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/reports.h"
#include "console/screen_loop.h"
#include "platform/machine.h"
#include "state/shared_state.h"

namespace {

constexpr int kPageStep = kPaneRows - 1;

// The empty main screen, source pane active: the scan's background.
void draw_empty_main_screen() {
  con_printf("\e[2J");
  draw_screen_frame();
  draw_pane_frame(kTarget, 0);
  draw_pane_frame(kSource, 1);
  draw_main_key_guide();
  pane_message(kBlankBothSides, "");
}

void draw_active_pane() { draw_pane(current_side, true); }

// Cursor down without drawing; false when the cursor is on the last
// directory.
bool step_down(PaneState& p) {
  if (p.cursor >= p.count - 1) return false;
  if (p.cursor < p.top + kPageStep) {
    ++p.cursor;
  } else {
    ++p.top;
    ++p.cursor;
  }
  return true;
}

void cursor_down() {
  if (step_down(pane[current_side])) draw_active_pane();
}

void cursor_up() {
  PaneState& p = pane[current_side];
  if (p.cursor == 0) return;
  if (p.top < p.cursor) {
    --p.cursor;
  } else {
    --p.top;
    --p.cursor;
  }
  draw_active_pane();
}

void page_down() {
  PaneState& p = pane[current_side];
  if (p.count <= kPaneRows) {
    p.cursor = p.count - 1;
  } else if (p.top + kPageStep <= p.count - kPaneRows) {
    p.top += kPageStep;
    p.cursor = p.top;
  } else {
    p.top = p.count - kPaneRows;
    if (p.cursor < p.top) p.cursor = p.top;
  }
  draw_active_pane();
}

void page_up() {
  PaneState& p = pane[current_side];
  if (p.top < kPageStep || p.count <= kPaneRows) {
    p.top = 0;
    p.cursor = 0;
  } else {
    p.top -= kPageStep;
    p.cursor = p.top;
  }
  draw_active_pane();
}

void toggle_mark() {
  PaneState& p = pane[current_side];
  p.marks[p.cursor] = p.marks[p.cursor] == 0 ? 1 : 0;
  step_down(p);
  draw_active_pane();
}

void mark_all_or_none() {
  PaneState& p = pane[current_side];
  int marked = 0;
  for (int k = 0; k < p.count; ++k) marked += p.marks[k] == 1 ? 1 : 0;
  memset(p.marks, marked == p.count ? 0 : 1, p.count);
  draw_active_pane();
}

void focus_to(int side) {
  current_side = static_cast<int16_t>(side);
  draw_pane_frames();
  draw_both_panes();
}

// Tab draws the pane that now has the focus last.
void focus_to_other_side() {
  current_side = static_cast<int16_t>(1 - current_side);
  draw_pane_frames();
  draw_pane(1 - current_side, false);
  draw_active_pane();
}

// Blanks the rows the drive dialog covered in the pane, where its list is
// too short to overwrite them.
void erase_dialog_rows(int side) {
  for (int row = 6; row <= 11; ++row) {
    goto_xy(kPaneColumn[side], kPaneFirstRow + row);
    con_printf("%-34s", "");
  }
}

void change_drive() {
  int s = current_side;
  draw_pane(s, false);
  DriveName chosen = choose_drive();
  if (strcmp(chosen.text, pane[s].drive) == 0) {
    draw_pane_frames();
    erase_dialog_rows(s);
    draw_active_pane();
    return;
  }
  change_side_drive(s, chosen.text);
}

// The machine learns which directory the cursor is on: its 8.3 name may
// be an alias the user cannot place.
void focus_on_cursor_dir() {
  static char path[kDirPathBytes];
  read_dir_path(current_side, pane[current_side].cursor, path, sizeof path);
  dos::focus_on(path);
}

Reaction act_on_key(uint8_t key) {
  switch (key) {
    case kKeyG: dispatch_search(); return Reaction::kRepaint;
    case kKeyH: show_help(kHelpMainScreen); wait_for_return(); return Reaction::kRepaint;
    case kKeyL: change_drive(); break;
    case kKeyPageDown: page_down(); break;
    case kKeyPageUp: page_up(); break;
    case kKeyDown: cursor_down(); break;
    case kKeyLeft: if (current_side == kTarget) focus_to(kSource); break;
    case kKeyRight: if (current_side == kSource) focus_to(kTarget); break;
    case kKeyUp: cursor_up(); break;
    case kKeySpace: toggle_mark(); break;
    case kKeyHome: mark_all_or_none(); break;
    case kKeyTab: focus_to_other_side(); break;
    case kKeyEsc: return Reaction::kLeave;
    default: break;
  }
  return Reaction::kStay;
}

// Two directories named on the command line are there to be compared: the
// target pane goes to the second one's drive as if the user had chosen it.
void start_target_pane() {
  char letter = dos::target_start_drive();
  if (letter == 0 || letter == start_drive[0]) return;
  const char drive[3] = {letter, ':', '\0'};
  change_side_drive(kTarget, drive);
}

void repaint_main_screen() {
  con_printf("\e[2J");
  draw_screen_frame();
  draw_main_panes(true);
}

}  // namespace

void start_main_screen() {
  draw_empty_main_screen();
  scan_tree(start_drive);
  build_side_list(kSource);
  build_side_list(kTarget);
  draw_empty_main_screen();  // without the scan's progress box
  pane[kSource].count = dir_count(kSource);
  pane[kTarget].count = dir_count(kTarget);
  build_tree_lines(kSource);
  build_tree_lines(kTarget);
  draw_both_panes();
  start_target_pane();
}

void change_side_drive(int side, const char* drive) {
  scan_tree(drive);
  memcpy(pane[side].drive, drive, sizeof pane[side].drive);
  build_side_list(side);
  pane[side].count = dir_count(side);
  build_tree_lines(side);
  pane[side].cursor = 0;
  pane[side].top = 0;
  clear_panes();
  draw_main_panes(true);
}

void run_main_screen() {
  start_main_screen();
  // No key of the main screen redraws its panes alone.
  run_screen_loop({focus_on_cursor_dir, act_on_key, nullptr, repaint_main_screen});
}
