// The DOS/V console device: interprets the program's byte stream (code page
// 932 text, frame glyph bytes, ANSI sequences, the console's own modes) into
// an 80x25 model of cells. Both machines keep one; the real terminal is
// painted from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Cell {
  enum Kind : uint8_t { kSingle, kLead, kTrail };
  uint8_t kind = kSingle;
  uint8_t byte = ' ';   // single byte, or the lead byte of a double-byte character
  uint8_t trail = 0;    // the trail byte (in both cells of a double-byte character)
  uint8_t fg = 0;       // SGR 30-37, 0 = the console's default
  uint8_t bg = 0;       // SGR 40-47, 0 = the console's default
  bool operator==(const Cell&) const = default;
};

class ConsoleDevice {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ConsoleDevice();
  void feed(const char* bytes, size_t n);

  // Positions are 1-based (column, row); outside the screen, a blank.
  const Cell& cell(int column, int row) const;
  // A cell as UTF-8 ("" for the second cell of a double-byte character).
  std::string cell_utf8(int column, int row) const;
  // A row, or part of one, as UTF-8 text.
  std::string row_text(int row) const;
  std::string text(int column, int row, int width) const;

  // After the last column has been written the cursor stays on it until the
  // next character, which goes to the next row.
  int cursor_column() const;
  int cursor_row() const;
  bool cursor_hidden() const;
  bool bottom_line_off() const;
  // Bells rung since the start.
  long bells() const;
  // Grows with every change of a cell or a mode, so that a painter knows
  // when to paint.
  uint64_t generation() const;
  // True when every cell holds a blank in the default colours.
  bool blank() const;

 private:
  enum class Parse : uint8_t { kText, kEscape, kCsi };
  // Longest parameter text of a sequence that is still interpreted.
  static constexpr size_t kMaxParams = 32;

  // A write that begins with an absolute cursor position, and does nothing
  // but move the cursor, change colours and put characters that neither wrap
  // nor scroll, ending in default colours, always leaves the same cells
  // behind. The searches repeat a few such writes millions of times (the
  // activity marks), so each is remembered with its effect and applied again
  // without interpreting its bytes.
  struct Run {
    uint8_t row, first, last;  // cells first..last of the row
  };
  struct Replay {
    std::string bytes;
    std::vector<Run> runs;
    std::vector<Cell> cells;  // the runs' cells as the write leaves them
    uint8_t column = 0, row = 0;
    uint8_t uses = 0;  // recent replays, so that writes seen once do not push it out
    uint64_t generations = 0;
  };
  // What the interpretation of a write did, while it may still be remembered.
  struct Recording {
    bool moved = false;
    bool predictable = true;
    std::vector<uint16_t> written;  // cell numbers, (row - 1) * 80 + column - 1
  };
  // Two places for each write, by its hash.
  static constexpr size_t kReplaySets = 64;
  static constexpr uint8_t kMostUses = 3;
  static constexpr size_t kShortestReplay = 8;
  static constexpr size_t kLongestReplay = 256 * 1024;
  // Writes longer than this are remembered while all of them together stay
  // within the budget.
  static constexpr size_t kShortReplay = 2048;
  static constexpr size_t kLongReplaysBudget = 1024 * 1024;

  bool replay(const Replay& slot);
  void remember(const char* bytes, size_t n, Replay& slot, uint64_t generation_before);
  void note_written(int column);
  void unpredictable() { recording_.predictable = false; }

  void feed_byte(uint8_t b);
  void text_byte(uint8_t b);
  void csi_byte(uint8_t b);
  void dispatch_csi(uint8_t final_byte);
  void select_graphics(const int* values, int count);
  void put_single(uint8_t b);
  void put_double(uint8_t lead, uint8_t trail);
  void break_double_at(int column);
  void wrap_if_pending();
  void new_line();
  void scroll_up();
  void clear();
  void move_to(int column, int row);
  Cell& at(int column, int row) { return cells_[row - 1][column - 1]; }
  int scroll_bottom() const { return bottom_line_off_ ? kRows : kRows - 1; }

  Cell cells_[kRows][kColumns];
  int col_ = 1, row_ = 1;
  // The last column has been written: the next character goes to the next
  // row first. Deferring the wrap is what keeps the bottom-right corner
  // from scrolling the screen.
  bool wrap_pending_ = false;
  uint8_t fg_ = 0, bg_ = 0;
  bool cursor_hidden_ = false;
  bool bottom_line_off_ = false;
  long bells_ = 0;
  uint64_t generation_ = 0;
  Parse parse_ = Parse::kText;
  std::string params_;
  bool params_overflow_ = false;
  int lead_ = -1;  // a lead byte waiting for its trail byte
  std::vector<Replay> replays_;
  size_t long_replay_bytes_ = 0;
  Recording recording_;
  bool recording_on_ = false;
};

}  // namespace platform
