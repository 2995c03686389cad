#include "search/search_screen.h"

#include "platform/machine.h"
#include "search/cross_search.h"

namespace {

// What is on the screen now; -1 while the panes still show the user's view.
int shown_dirs[2] = {-1, -1};
Marks shown_marks = Marks::kPlain;

}  // namespace

void begin_search_screen() {
  shown_dirs[0] = shown_dirs[1] = -1;
  show_marks(Marks::kPlain);
  shown_marks = Marks::kPlain;
}

void show_search_moment(int s, int t, Marks m) {
  bool dirs_change = s != shown_dirs[0] || t != shown_dirs[1];
  if (!dirs_change && m == shown_marks) return;
  dos::begin_console_batch();
  if (dirs_change) show_compared_dirs(s, t);
  if (m != shown_marks) show_marks(m);
  dos::end_console_batch();
  shown_dirs[0] = s;
  shown_dirs[1] = t;
  shown_marks = m;
}
