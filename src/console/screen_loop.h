// The key loop of a full screen: the same for the main screen and the
// result screen, so that each says only what its keys do and how it draws.
#pragma once

#include <cstdint>

// What happens after a key.
enum class Reaction {
  kStay,     // the key drew what it changed
  kPanes,    // the panes blanked and the screen drawn over them
  kRepaint,  // the whole screen anew, after a screen that covered it
  kLeave,    // the screen ends
};

struct ScreenKeys {
  // Before each key: tells the machine what the cursor is on.
  void (*show_focus)();
  Reaction (*act_on_key)(uint8_t key);
  // Null for a screen whose keys never ask for it.
  void (*redraw_panes)();
  void (*repaint)();
};

// Reads a key, acts on it and draws what it asks for, until a key leaves.
void run_screen_loop(const ScreenKeys& screen);
