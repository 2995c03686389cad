/*
 * Turns the marks of both panes into one search or a report. The marks are counted once, and those
 * counts with the two drive texts pick the branch. The searches leave their result in the shared
 * pair table, whose count then decides whether the result screen opens.
 */
#include "app/dispatch.h"

#include <cstring>

#include "console/output.h"
#include "console/reports.h"
#include "results/result_screen.h"
#include "search/marked_search.h"
#include "search/pair_table.h"
#include "state/shared_state.h"

namespace {

// Marked directories: on each side, and at one list index on both.
struct MarkCounts {
  int both = 0;
  int source = 0;
  int target = 0;
};

MarkCounts count_marks() {
  MarkCounts n;
  const PaneState& source = pane[kSource];
  const PaneState& target = pane[kTarget];
  for (int i = 0; i < source.count; ++i) {
    // An index names the same directory on both sides only when the drives match, so this count is
    // used only then.
    if (source.marks[i] == 1 && target.marks[i] == 1) ++n.both;
    if (source.marks[i] == 1) ++n.source;
  }
  for (int i = 0; i < target.count; ++i) {
    if (target.marks[i] == 1) ++n.target;
  }
  return n;
}

// Source before target: with nothing marked anywhere, the source report.
SearchMode cross_or_report(const MarkCounts& n) {
  if (n.source == 0) {
    report_source_not_selected();
    return SearchMode::kNone;
  }
  if (n.target == 0) {
    report_target_not_selected();
    return SearchMode::kNone;
  }
  search_cross();
  return SearchMode::kCross;
}

// The search run, or kNone after a report.
SearchMode choose_and_run(const MarkCounts& n) {
  if (strcmp(pane[kSource].drive, pane[kTarget].drive) != 0) return cross_or_report(n);
  // Source {3} with target {3} gives 1, 1, 1 and searches that directory alone; source {3, 5} with
  // target {3} gives 1, 2, 1 and is refused below.
  if (n.both == 1 && n.source == 1 && n.target == 1) {
    search_single_dir();
    return SearchMode::kSingleDir;
  }
  if (n.both != 0) {
    report_same_directory();
    return SearchMode::kNone;
  }
  return cross_or_report(n);
}

}  // namespace

void dispatch_search() {
  // Pairs left from an earlier search would otherwise open the result screen after a mere report.
  pairs.clear();
  MarkCounts marked = count_marks();
  SearchMode mode = choose_and_run(marked);
  if (pairs.count() > 0) {
    con_printf("\e[2J");
    draw_screen_frame();
    run_result_screen(mode);
  } else if (marked.source != 0 && marked.target != 0) {
    report_no_duplicates();
  }
}
