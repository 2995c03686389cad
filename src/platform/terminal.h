// The Linux terminal futago runs on: the painter that shows the console's
// cells on it, raw mode and the alternate screen, and the signals that end,
// suspend or resize the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console_device.h"
#include "platform/screen_colours.h"
#include "platform/terminal_text.h"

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
//
// What the terminal shows beside the screen: its title, and the lines for
// the rows below the screen, one row each from the first, as many as the
// terminal has. A line too wide for the terminal is shortened in its
// middle, so that a path keeps its file name. The place ("pair 3 of 120")
// takes the row after the lines when there is one, and otherwise ends the
// last row shown.
struct CaptionLine {
  // A line too wide is shortened in the middle of its text; its tail (what
  // is said of a path: "not deleted: ...") always stays whole.
  std::string text;
  std::string tail;
  CaptionLine(std::string line, std::string after = {}) : text(std::move(line)), tail(std::move(after)) {}
  std::string whole() const { return text + tail; }
  bool operator==(const CaptionLine&) const = default;
};

struct Caption {
  std::string title;
  std::vector<CaptionLine> lines;
  std::string place;
};

// Beside the screen it shows a caption (what the cursor is on).
class Painter {
 public:
  static constexpr int kMinColumns = 80;
  static constexpr int kMinRows = 24;
  static constexpr int kCaptionRow = ConsoleDevice::kRows + 1;

  explicit Painter(ColourMode colours = ColourMode::kTerminal, Codeset codeset = Codeset::kUtf8);

  // The terminal is large enough to show the screen.
  static bool fits(TerminalSize size) { return size.columns >= kMinColumns && size.rows >= kMinRows; }

  // The bytes that bring a terminal of `size` from what was painted last to
  // `now`. On a terminal smaller than kMinColumns x kMinRows, a message naming
  // the size needed instead of the screen.
  std::string paint(const ConsoleDevice& now, TerminalSize size);
  // What the terminal shows is unknown (start, resize, resume): the next
  // paint is a full one.
  void invalidate();
  // Host text (controls and bad bytes are replaced before they are sent).
  void set_caption(const Caption& caption);
  // The text as the title and the first line.
  void set_caption(std::string_view text);
  // The caption changed since it was last painted.
  bool caption_pending() const { return caption_pending_; }

 private:
  void paint_size_message(TerminalSize size);
  void paint_screen(const ConsoleDevice& now, TerminalSize size);
  void paint_cells(const ConsoleDevice& now, const ConsoleDevice* before, int rows);
  void paint_cell(const ConsoleDevice& now, int column, int row);
  void paint_caption(TerminalSize size);
  std::vector<std::vector<Glyph>> rows_below(TerminalSize size) const;
  std::vector<Glyph> shortened(const std::vector<Glyph>& line, int columns, size_t tail = 0) const;
  void paint_cursor(const ConsoleDevice& now, int rows);
  void move_to(int column, int row);
  void set_colours(const Cell& cell);

  ColourMode colours_;
  Codeset codeset_;
  // The colours in force after SGR 0, as console colours: the terminal's
  // defaults are the console's only when the terminal's colours are used.
  int reset_colour_;
  std::optional<ConsoleDevice> shown_;  // empty: unknown
  TerminalSize size_;
  long bells_ = 0;
  bool cursor_shown_ = false;
  bool size_message_shown_ = false;
  // The caption as glyphs.
  std::vector<Glyph> title_;
  std::vector<std::vector<Glyph>> lines_;
  std::vector<size_t> tails_;  // of each line, the glyphs kept whole
  std::vector<Glyph> place_;
  std::vector<Glyph> ellipsis_;
  bool has_caption_ = false;
  // Rows below the screen painted with text: those a shorter caption
  // leaves are blanked.
  int rows_written_ = 0;
  bool caption_pending_ = false;
  // Output of the paint being built, with the terminal's cursor, colours and
  // character set as far as they are known (column 0: unknown).
  std::string out_;
  int column_ = 0, row_ = 0;
  int fg_ = -1, bg_ = -1;
  bool line_drawing_ = false;
};

// The screen's text for the shell after the program, in the codeset:
// trailing blanks and trailing empty rows trimmed, each row ending in a new
// line. After every character that is not plain ASCII the next one is put
// in its own column, so that each row is as wide as on the screen.
std::string screen_text(const ConsoleDevice& console, Codeset codeset = Codeset::kUtf8);

namespace terminal {

// stdin and stdout are both a terminal.
bool is_tty();
// Saves the terminal's settings and its title (on the title stack),
// switches to raw mode (Ctrl-C and Ctrl-Z still raise their signals), enters
// the alternate screen, switches bracketed paste on, hides the cursor and
// installs the signal handlers.
// False when the terminal refused.
bool enter();
// Switches bracketed paste off, leaves the alternate screen, shows the
// cursor, resets colours, character set and autowrap, gives back the saved
// title and restores the saved settings. Idempotent and async-signal-safe.
void restore();
TerminalSize size();
// Writes every byte, waiting while the terminal cannot take more; false when
// the terminal failed for good.
bool write(std::string_view bytes);
// Readable after a resize or a resume, so that a wait for a key wakes up.
int wakeup_fd();
// True once after each resize or resume: the screen must be painted in full.
bool take_repaint_request();
// The same without taking it: cheap enough to ask at every file service.
bool repaint_pending();

}  // namespace terminal
}  // namespace platform
