#include "search/search_screen.h"

#include "catalogue/panes.h"
#include "platform/machine.h"

namespace {

// What is on the screen now; -1 while the panes still show the user's view.
int shown_dirs[2] = {-1, -1};
Marks shown_marks = Marks::kPlain;
// Writes are being held back for the next moment drawn.
bool holding = false;

void hold() {
  if (!holding) dos::begin_console_batch();
  holding = true;
}

// A pane that already shows its directory is left as it is.
void draw_held(int s, int t, Marks m) {
  const int dirs[2] = {s, t};
  for (int side = 0; side < 2; ++side) {
    if (dirs[side] != shown_dirs[side]) show_compared_dir(side, dirs[side]);
    shown_dirs[side] = dirs[side];
  }
  if (m != shown_marks) show_marks(m);
  shown_marks = m;
  dos::end_console_batch();
  holding = false;
}

}  // namespace

void show_compared_dir(int side, int d) { draw_dir_window(side, d, kPaneRows); }

void begin_search_screen() {
  shown_dirs[0] = shown_dirs[1] = -1;
  show_marks(Marks::kPlain);
  shown_marks = Marks::kPlain;
}

void show_search_moment(int s, int t, Marks m) {
  hold();
  if (dos::paint_due()) draw_held(s, t, m);
}

void draw_search_moment(int s, int t, Marks m) {
  hold();
  draw_held(s, t, m);
}
