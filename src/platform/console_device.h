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
};

class ConsoleDevice {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ConsoleDevice();
  void feed(const char* bytes, size_t n);

  // Positions are 1-based (column, row).
  const Cell& cell(int column, int row) const;
  // A cell as UTF-8 ("" for the second cell of a double-byte character).
  std::string cell_utf8(int column, int row) const;
  // A row, or part of one, as UTF-8 text.
  std::string row_text(int row) const;
  std::string text(int column, int row, int width) const;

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
  // Private members are the device's own; only the interface above is shared.
  Cell cells_[kRows][kColumns];
  int col_ = 1, row_ = 1;
  uint8_t fg_ = 0, bg_ = 0;
  bool cursor_hidden_ = false;
  bool bottom_line_off_ = false;
  long bells_ = 0;
  uint64_t generation_ = 0;
  // Escape-sequence and double-byte parser state.
  enum class Parse : uint8_t { kText, kEscape, kCsi } parse_ = Parse::kText;
  std::string params_;
  int lead_ = -1;
};

}  // namespace platform
