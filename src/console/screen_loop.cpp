/*
 * Runs a full screen through its callbacks, one keystroke at a time.
 */
#include "console/screen_loop.h"

#include "console/keyboard.h"

// A null redraw_panes is never checked, so such a screen must not return kPanes.
void run_screen_loop(const ScreenKeys& screen) {
  for (;;) {
    screen.show_focus();
    switch (screen.act_on_key(read_key())) {
      case Reaction::kStay: break;
      case Reaction::kPanes: screen.redraw_panes(); break;
      case Reaction::kRepaint: screen.repaint(); break;
      case Reaction::kLeave: return;
    }
  }
}
