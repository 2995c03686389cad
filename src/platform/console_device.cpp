#include "platform/console_device.h"

#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "platform/frame_glyphs.h"

namespace platform {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kBellByte = 7;
// Parameters above this are as good as infinite on an 80x25 screen.
constexpr int kMaxValue = 10000;

const Cell kOutside{};

bool is_cp932_trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The painter asks for every changed cell, and each character is
// converted once.
const std::string& cached_utf8(uint8_t first, uint8_t second) {
  static std::vector<std::string> table(1 << 16);
  static std::vector<bool> filled(1 << 16);
  size_t key = (size_t{first} << 8) | second;
  if (!filled[key]) {
    std::string s = cp932_char_to_utf8(first, second);
    // A byte code page 932 has no character for still covers its cells.
    if (s.empty()) s = is_cp932_lead(first) ? "？" : "?";
    table[key] = std::move(s);
    filled[key] = true;
  }
  return table[key];
}

}  // namespace

ConsoleDevice::ConsoleDevice() = default;

void ConsoleDevice::feed(const char* bytes, size_t n) {
  for (size_t i = 0; i < n;) {
    size_t run = plain_run(bytes + i, n - i);
    if (run > 0) {
      put_plain(bytes + i, run);
      i += run;
    } else {
      feed_byte(static_cast<uint8_t>(bytes[i++]));
    }
  }
}

// Most of what a screen writes is runs of plain characters within a row:
// those are put in one go.
size_t ConsoleDevice::plain_run(const char* bytes, size_t n) const {
  if (parse_ != Parse::kText || lead_ >= 0 || wrap_pending_) return 0;
  size_t room = static_cast<size_t>(kColumns - col_ + 1);
  size_t run = 0;
  while (run < n && run < room && static_cast<uint8_t>(bytes[run]) >= 0x20 && static_cast<uint8_t>(bytes[run]) < 0x7F) {
    ++run;
  }
  return run;
}

// A character cut in half at either end of the run loses its other half.
void ConsoleDevice::put_plain(const char* bytes, size_t n) {
  int last = col_ + static_cast<int>(n) - 1;
  break_double_at(col_);
  break_double_at(last);
  for (int c = col_; c <= last; ++c) at(c, row_) = Cell{Cell::kSingle, static_cast<uint8_t>(bytes[c - col_]), 0, fg_, bg_};
  generation_ += n;
  if (last == kColumns) {
    col_ = kColumns;
    wrap_pending_ = true;
  } else {
    col_ = last + 1;
  }
}

void ConsoleDevice::feed_byte(uint8_t b) {
  switch (parse_) {
    case Parse::kText:
      text_byte(b);
      break;
    case Parse::kEscape:
      if (b == '[') {
        parse_ = Parse::kCsi;
        params_.clear();
        params_overflow_ = false;
      } else if (b == kEsc) {
        // A new escape begins.
      } else if (b >= 0x30 && b <= 0x7E) {
        parse_ = Parse::kText;  // the end of an escape this console does not know
      } else if (b < 0x20 || b >= 0x7F) {
        // Not part of an escape: the escape is dropped, the byte shown.
        parse_ = Parse::kText;
        text_byte(b);
      }
      // Bytes 0x20-0x2F are an escape's intermediates: it goes on.
      break;
    case Parse::kCsi:
      csi_byte(b);
      break;
  }
}

void ConsoleDevice::text_byte(uint8_t b) {
  // Most of what a screen writes is plain text.
  if (b >= 0x20 && b < 0x7F && lead_ < 0) {
    put_single(b);
    return;
  }
  if (lead_ >= 0) {
    uint8_t lead = static_cast<uint8_t>(lead_);
    lead_ = -1;
    if (is_cp932_trail(b)) {
      put_double(lead, b);
      return;
    }
    // A lead byte without its trail byte (a field cut inside a character)
    // still covers its cell, as a blank: nothing of what stood there before
    // may read as part of the new text.
    put_single(' ');
  }
  if (b == kEsc) {
    parse_ = Parse::kEscape;
  } else if (b == kBellByte) {
    ++bells_;
    ++generation_;
  } else if (b == '\n') {
    new_line();
  } else if (b == '\r') {
    col_ = 1;
    wrap_pending_ = false;
    ++generation_;
  } else if (frame_glyph(b)) {
    put_single(b);
  } else if (b < 0x20 || b == 0x7F) {
    // Other control bytes do nothing on this console.
  } else if (is_cp932_lead(b)) {
    lead_ = b;
  } else {
    put_single(b);
  }
}

void ConsoleDevice::csi_byte(uint8_t b) {
  if (b >= 0x40 && b <= 0x7E) {
    parse_ = Parse::kText;
    if (!params_overflow_) dispatch_csi(b);
  } else if (b >= 0x20 && b <= 0x3F) {
    if (params_.size() < kMaxParams) {
      params_ += static_cast<char>(b);
    } else {
      params_overflow_ = true;
    }
  } else if (b == kEsc) {
    parse_ = Parse::kEscape;
  } else {
    // Not part of a sequence: the broken sequence is dropped, the byte shown.
    parse_ = Parse::kText;
    text_byte(b);
  }
}

void ConsoleDevice::dispatch_csi(uint8_t final_byte) {
  std::string_view p = params_;
  bool private_mode = !p.empty() && p.front() == '>';
  if (private_mode) p.remove_prefix(1);
  int values[kMaxParams + 1] = {};
  int count = 1;
  for (char c : p) {
    if (c == ';') {
      ++count;
    } else if (c >= '0' && c <= '9') {
      int& v = values[count - 1];
      v = v * 10 + (c - '0');
      if (v > kMaxValue) v = kMaxValue;
    } else {
      return;  // a form this console does not know
    }
  }
  switch (final_byte) {
    case 'H':
      if (!private_mode) move_to(values[1] ? values[1] : 1, values[0] ? values[0] : 1);
      break;
    case 'J':
      if (!private_mode && count == 1 && values[0] == 2) clear();
      break;
    case 'm':
      if (!private_mode) select_graphics(values, count);
      break;
    case 'h':
    case 'l':
      if (private_mode && count == 1) {
        bool on = final_byte == 'h';
        if (values[0] == 5) cursor_hidden_ = on;
        if (values[0] == 1) bottom_line_off_ = on;
        ++generation_;
      }
      break;
    default:
      break;
  }
}

void ConsoleDevice::select_graphics(const int* values, int count) {
  for (int i = 0; i < count; ++i) {
    int v = values[i];
    if (v == 0) {
      fg_ = 0;
      bg_ = 0;
    } else if (v >= 30 && v <= 37) {
      fg_ = static_cast<uint8_t>(v);
    } else if (v >= 40 && v <= 47) {
      bg_ = static_cast<uint8_t>(v);
    }
  }
}

void ConsoleDevice::put_single(uint8_t b) {
  wrap_if_pending();
  break_double_at(col_);
  at(col_, row_) = Cell{Cell::kSingle, b, 0, fg_, bg_};
  if (col_ == kColumns) {
    wrap_pending_ = true;
  } else {
    ++col_;
  }
  ++generation_;
}

void ConsoleDevice::put_double(uint8_t lead, uint8_t trail) {
  wrap_if_pending();
  // Both halves must be on one row.
  if (col_ == kColumns) new_line();
  break_double_at(col_);
  break_double_at(col_ + 1);
  at(col_, row_) = Cell{Cell::kLead, lead, trail, fg_, bg_};
  at(col_ + 1, row_) = Cell{Cell::kTrail, lead, trail, fg_, bg_};
  col_ += 2;
  if (col_ > kColumns) {
    col_ = kColumns;
    wrap_pending_ = true;
  }
  ++generation_;
}

// The cell at `column` is about to be overwritten: the other half of a
// double-byte character there becomes a blank.
void ConsoleDevice::break_double_at(int column) {
  Cell& c = at(column, row_);
  int other = c.kind == Cell::kLead ? column + 1 : c.kind == Cell::kTrail ? column - 1 : 0;
  if (other < 1 || other > kColumns) return;
  Cell& o = at(other, row_);
  o.kind = Cell::kSingle;
  o.byte = ' ';
  o.trail = 0;
}

void ConsoleDevice::wrap_if_pending() {
  if (wrap_pending_) new_line();
}

void ConsoleDevice::new_line() {
  wrap_pending_ = false;
  col_ = 1;
  if (row_ == scroll_bottom()) {
    scroll_up();
  } else if (row_ < kRows) {
    ++row_;
  }
  ++generation_;
}

void ConsoleDevice::scroll_up() {
  int bottom = scroll_bottom();
  for (int r = 1; r < bottom; ++r) {
    for (int c = 1; c <= kColumns; ++c) at(c, r) = at(c, r + 1);
  }
  for (int c = 1; c <= kColumns; ++c) at(c, bottom) = Cell{};
}

void ConsoleDevice::clear() {
  for (auto& row : cells_) {
    for (Cell& c : row) c = Cell{};
  }
  move_to(1, 1);
}

void ConsoleDevice::move_to(int column, int row) {
  col_ = column < 1 ? 1 : column > kColumns ? kColumns : column;
  row_ = row < 1 ? 1 : row > kRows ? kRows : row;
  wrap_pending_ = false;
  ++generation_;
}

const Cell& ConsoleDevice::cell(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return kOutside;
  return cells_[row - 1][column - 1];
}

std::string ConsoleDevice::cell_utf8(int column, int row) const {
  const Cell& c = cell(column, row);
  if (c.kind == Cell::kTrail) return "";
  if (c.kind == Cell::kLead) return cached_utf8(c.byte, c.trail);
  if (const FrameGlyph* g = frame_glyph(c.byte)) return g->utf8;
  return cached_utf8(c.byte, 0);
}

std::string ConsoleDevice::row_text(int row) const { return text(1, row, kColumns); }

std::string ConsoleDevice::text(int column, int row, int width) const {
  std::string out;
  int first = column < 1 ? 1 : column;
  int last = column + width - 1 > kColumns ? kColumns : column + width - 1;
  for (int c = first; c <= last; ++c) out += cell_utf8(c, row);
  return out;
}

int ConsoleDevice::cursor_column() const { return col_; }
int ConsoleDevice::cursor_row() const { return row_; }
bool ConsoleDevice::cursor_hidden() const { return cursor_hidden_; }
bool ConsoleDevice::bottom_line_off() const { return bottom_line_off_; }
long ConsoleDevice::bells() const { return bells_; }
uint64_t ConsoleDevice::generation() const { return generation_; }

bool ConsoleDevice::blank() const {
  for (const auto& row : cells_) {
    for (const Cell& c : row) {
      if (!(c == Cell{})) return false;
    }
  }
  return true;
}

}  // namespace platform
