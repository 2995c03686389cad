// The DOS/V console device: interprets the program's byte stream (code page
// 932 text, frame glyph bytes, ANSI sequences, the console's own modes) into
// an 80x25 model of cells. Both machines keep one; the real terminal is
// painted from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

  size_t plain_run(const char* bytes, size_t n) const;
  void put_plain(const char* bytes, size_t n);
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
};

}  // namespace platform
