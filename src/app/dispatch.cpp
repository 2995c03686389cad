#include "app/dispatch.h"

#include <cstring>

#include "console/output.h"
#include "console/reports.h"
#include "results/result_screen.h"
#include "search/marked_search.h"
#include "search/pair_table.h"
#include "state/shared_state.h"

namespace {

int16_t both_marked;
int16_t source_marked;
int16_t target_marked;

void count_marks() {
  both_marked = 0;
  source_marked = 0;
  target_marked = 0;
  const PaneState& source = pane[kSource];
  const PaneState& target = pane[kTarget];
  for (int i = 0; i < source.count; ++i) {
    if (source.marks[i] == 1 && target.marks[i] == 1) ++both_marked;
    if (source.marks[i] == 1) ++source_marked;
  }
  for (int i = 0; i < target.count; ++i) {
    if (target.marks[i] == 1) ++target_marked;
  }
}

void run_cross() {
  search_cross();
  search_mode = SearchMode::kCross;
}

// Source before target: with nothing marked anywhere, the source report.
void cross_or_report() {
  if (source_marked == 0) {
    report_source_not_selected();
  } else if (target_marked == 0) {
    report_target_not_selected();
  } else {
    run_cross();
  }
}

void choose_and_run() {
  if (strcmp(pane[kSource].drive, pane[kTarget].drive) != 0) {
    cross_or_report();
  } else if (both_marked == 1 && source_marked == 1 && target_marked == 1) {
    search_single_dir();
    search_mode = SearchMode::kSingleDir;
  } else if (both_marked != 0) {
    report_same_directory();
  } else {
    cross_or_report();
  }
}

}  // namespace

void dispatch_search() {
  pairs.clear();
  count_marks();
  choose_and_run();
  if (pairs.count() > 0) {
    con_printf("\e[2J");
    draw_screen_frame();
    run_result_screen(search_mode);
  } else if (source_marked != 0 && target_marked != 0) {
    report_no_duplicates();
  }
}
