// The Linux terminal futago runs on: the painter that shows the console's
// cells on it, raw mode and the alternate screen, and the signals that end,
// suspend or resize the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console_device.h"

namespace platform {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

// Turns the cell model into terminal output. It remembers what it last
// painted, so that only changed cells are sent. Every character is placed by
// explicit cursor positioning wherever the terminal's own idea of its width
// could differ from the cells it covers, and autowrap stays off, so nothing
// spills or scrolls.
class Painter {
 public:
  static constexpr int kMinColumns = 80;
  static constexpr int kMinRows = 24;

  // The bytes that bring a terminal of `size` from what was painted last to
  // `now`. On a terminal smaller than kMinColumns x kMinRows, a message naming
  // the size needed instead of the screen.
  std::string paint(const ConsoleDevice& now, TerminalSize size);
  // What the terminal shows is unknown (start, resize, resume): the next
  // paint is a full one.
  void invalidate();

 private:
  void paint_size_message(TerminalSize size);
  void paint_screen(const ConsoleDevice& now, int rows);
  void paint_cells(const ConsoleDevice& now, const ConsoleDevice& before, int rows);
  void paint_cell(const ConsoleDevice& now, int column, int row);
  void paint_cursor(const ConsoleDevice& now, int rows);
  void move_to(int column, int row);
  void set_colours(const Cell& cell);

  std::optional<ConsoleDevice> shown_;  // empty: unknown
  TerminalSize size_;
  long bells_ = 0;
  bool cursor_shown_ = false;
  bool size_message_shown_ = false;
  // Output of the paint being built, with the terminal's cursor and colours
  // as far as they are known (column 0: unknown).
  std::string out_;
  int column_ = 0, row_ = 0;
  int fg_ = -1, bg_ = -1;
};

// The screen's text for the shell after the program: rows as UTF-8, trailing
// blanks and trailing empty rows trimmed, each row ending in a new line.
std::string screen_text(const ConsoleDevice& console);

namespace terminal {

// stdin and stdout are both a terminal.
bool is_tty();
// Saves the terminal's settings, switches to raw mode (Ctrl-C and Ctrl-Z
// still raise their signals), enters the alternate screen, hides the cursor
// and installs the signal handlers. False when the terminal refused.
bool enter();
// Leaves the alternate screen, shows the cursor, resets colours and
// autowrap and restores the saved settings. Idempotent and async-signal-safe.
void restore();
TerminalSize size();
void write(std::string_view bytes);
// Readable after a resize or a resume, so that a wait for a key wakes up.
int wakeup_fd();
// True once after each resize or resume: the screen must be painted in full.
bool take_repaint_request();

}  // namespace terminal
}  // namespace platform
