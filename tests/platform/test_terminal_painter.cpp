#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_device.h"
#include "platform/terminal.h"
#include "support/temp_tree.h"

namespace {

using platform::ConsoleDevice;
using platform::Painter;
using platform::TerminalSize;
using test::sjis;

// A terminal as far as the painter uses one: cursor positioning, colours,
// clearing, autowrap (on until switched off; it wraps and scrolls), cursor
// visibility, the bell and UTF-8 text. The arrows, circles and other
// ambiguous-width characters are drawn `ambiguous_width` cells wide, the
// line-drawing characters `box_width`. Writing over half of a wide character
// blanks the other half, as xterm does.
class TestTerminal {
 public:
  TestTerminal(int columns, int rows, int ambiguous_width = 1, int box_width = 1)
      : columns_(columns), rows_(rows), ambiguous_(ambiguous_width), box_(box_width),
        cells_(rows, std::vector<Cell>(columns)) {}

  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        i = escape(bytes, i);
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else if (b < 0x20 || b == 0x7f) {
        ADD_FAILURE() << "control byte " << int(b) << " sent";
        ++i;
      } else {
        size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        put(bytes.substr(i, n));
        i += n;
      }
    }
  }

  // The character that starts in a cell; "" for the right half of a wide one.
  std::string text(int column, int row) const { return at(column, row).text; }
  int fg(int column, int row) const { return at(column, row).fg; }
  int bg(int column, int row) const { return at(column, row).bg; }
  std::string row_text(int row) const {
    std::string out;
    for (int c = 1; c <= columns_; ++c) out += text(c, row);
    return out;
  }

  int bells = 0;
  int scrolls = 0;
  bool cursor_visible = true;
  int cursor_column = 1, cursor_row = 1;

 private:
  struct Cell {
    std::string text = " ";
    int fg = 0, bg = 0;
  };

  const Cell& at(int column, int row) const { return cells_[row - 1][column - 1]; }
  Cell& at(int column, int row) { return cells_[row - 1][column - 1]; }

  int width_of(const std::string& ch) const {
    unsigned cp = 0;
    unsigned char b = ch[0];
    if (ch.size() == 1) return 1;
    cp = ch.size() == 2 ? b & 0x1f : ch.size() == 3 ? b & 0x0f : b & 0x07;
    for (size_t k = 1; k < ch.size(); ++k) cp = (cp << 6) | (ch[k] & 0x3f);
    if (cp >= 0x2500 && cp <= 0x257f) return box_;
    if ((cp >= 0x2190 && cp <= 0x21ff) || (cp >= 0x25a0 && cp <= 0x25ff)) return ambiguous_;
    if (cp >= 0xff61 && cp <= 0xff9f) return 1;  // half-width katakana
    return cp >= 0x3000 ? 2 : 1;
  }

  size_t escape(const std::string& bytes, size_t i) {
    size_t end = i + 2;
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "unexpected escape";
      return i + 1;
    }
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
    std::string params = bytes.substr(i + 2, end - i - 2);
    char final_byte = end < bytes.size() ? bytes[end] : 0;
    sequence(params, final_byte);
    return end + 1;
  }

  std::vector<int> numbers(const std::string& params) {
    std::vector<int> values{0};
    for (char c : params) {
      if (c == ';') {
        values.push_back(0);
      } else {
        values.back() = values.back() * 10 + (c - '0');
      }
    }
    return values;
  }

  void sequence(const std::string& params, char final_byte) {
    if (!params.empty() && params[0] == '?') {
      int mode = numbers(params.substr(1))[0];
      bool on = final_byte == 'h';
      if (mode == 7) autowrap_ = on;
      if (mode == 25) cursor_visible = on;
      return;
    }
    std::vector<int> v = numbers(params);
    if (final_byte == 'H') {
      cursor_row = std::clamp(v[0] ? v[0] : 1, 1, rows_);
      cursor_column = std::clamp(v.size() > 1 && v[1] ? v[1] : 1, 1, columns_);
      wrap_pending_ = false;
    } else if (final_byte == 'J' && v[0] == 2) {
      for (auto& row : cells_) {
        for (Cell& c : row) c = Cell{" ", 0, bg_};
      }
    } else if (final_byte == 'm') {
      for (int code : v) {
        if (code == 0) fg_ = bg_ = 0;
        if (code >= 30 && code <= 37) fg_ = code;
        if (code >= 40 && code <= 47) bg_ = code;
      }
    } else {
      ADD_FAILURE() << "unexpected sequence " << params << final_byte;
    }
  }

  void new_line() {
    cursor_column = 1;
    if (cursor_row < rows_) {
      ++cursor_row;
      return;
    }
    ++scrolls;
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns_);
  }

  // The cell is about to be overwritten: a wide character it is half of goes.
  void break_wide(int column) {
    if (column > 1 && at(column, cursor_row).text.empty()) at(column - 1, cursor_row).text = " ";
    if (column < columns_ && at(column + 1, cursor_row).text.empty()) {
      at(column + 1, cursor_row).text = " ";
    }
  }

  void put(const std::string& ch) {
    int width = width_of(ch);
    if (wrap_pending_ && autowrap_) new_line();
    wrap_pending_ = false;
    if (cursor_column + width - 1 > columns_) {
      if (!autowrap_) return;
      new_line();
    }
    for (int k = 0; k < width; ++k) break_wide(cursor_column + k);
    at(cursor_column, cursor_row) = Cell{ch, fg_, bg_};
    if (width == 2) at(cursor_column + 1, cursor_row) = Cell{"", fg_, bg_};
    cursor_column += width;
    if (cursor_column > columns_) {
      cursor_column = columns_;
      wrap_pending_ = true;
    }
  }

  int columns_, rows_, ambiguous_, box_;
  std::vector<std::vector<Cell>> cells_;
  int fg_ = 0, bg_ = 0;
  bool autowrap_ = true, wrap_pending_ = false;
};

// Every cell of rows 1..rows shows what the model holds, in its colours; the
// second cell of a double-byte character is its right half or a blank.
void expect_shows(const TestTerminal& term, const ConsoleDevice& model, int rows = 25) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= ConsoleDevice::kColumns; ++column) {
      const platform::Cell& cell = model.cell(column, row);
      std::string want = model.cell_utf8(column, row);
      std::string got = term.text(column, row);
      if (cell.kind == platform::Cell::kTrail) {
        ASSERT_TRUE(got.empty() || got == " ") << "right half at " << column << "," << row
                                               << ": '" << got << "' in '"
                                               << term.row_text(row) << "'";
      } else {
        ASSERT_EQ(got, want) << "at " << column << "," << row << " in '" << term.row_text(row)
                             << "', model '" << model.row_text(row) << "'";
      }
      ASSERT_EQ(term.fg(column, row), cell.fg) << "fg at " << column << "," << row;
      ASSERT_EQ(term.bg(column, row), cell.bg) << "bg at " << column << "," << row;
    }
  }
}

void write(ConsoleDevice& device, const std::string& bytes) { device.feed(bytes.data(), bytes.size()); }

// A screen with everything whose width a terminal might get wrong: frame
// glyphs, kanji, arrows, circles, brackets, half-width katakana, colours,
// and the last cells of rows 24 and 25.
ConsoleDevice busy_screen() {
  ConsoleDevice device;
  write(device, "\x1b[2J\x1b[>5h\x1b[>1h");
  write(device, "\x1b[1;1H\x01\x06\x1b[30;47m" + std::string(76, ' ') + "\x1b[0m\x06\x02");
  for (int row = 2; row <= 23; ++row) {
    write(device, "\x1b[" + std::to_string(row) + ";1H\x05 \x1b[" + std::to_string(row) + ";79H \x05");
  }
  write(device, "\x1b[24;1H\x03" + std::string(78, '\x06') + "\x04");
  write(device, "\x1b[4;5H" + sjis("起動中です。↑↓←→●○◎【】") + "\x19\x06\x17");
  write(device, "\x1b[5;5H\x1b[43m" + sjis("↑") + "\x1b[0m" + sjis("･") + "\x1b[43m" + sjis("↓") +
                    "\x1b[0m:" + sjis("移動 ｶﾀｶﾅ") + "\\x");
  write(device, "\x1b[6;70H\x1b[31;44m" + sjis("●赤い丸") + "\x1b[0m");
  write(device, "\x1b[25;79H" + sjis("表"));
  return device;
}

class PainterOnTerminal : public testing::TestWithParam<int> {};

TEST_P(PainterOnTerminal, FullPaintKeepsEveryCharacterInItsOwnCells) {
  ConsoleDevice device = busy_screen();
  TestTerminal term(80, 25, GetParam());
  Painter painter;
  term.feed(painter.paint(device, {80, 25}));
  expect_shows(term, device);
  EXPECT_EQ(term.scrolls, 0);
  EXPECT_FALSE(term.cursor_visible);
}

TEST_P(PainterOnTerminal, ChangesPaintedOverAnyContentsLeaveTheModel) {
  ConsoleDevice device = busy_screen();
  TestTerminal term(80, 25, GetParam());
  Painter painter;
  term.feed(painter.paint(device, {80, 25}));
  const std::string edits[] = {
      "\x1b[4;5Hab" + sjis("漢") + "x",       // double-byte characters split by new ones
      "\x1b[4;17HAB",                         // an arrow replaced by two letters
      "\x1b[5;5H" + sjis("◎") + "z",          // a wide character over a coloured one
      "\x1b[24;2H\x1b[36mabc\x1b[0m",         // letters over frame glyphs
      "\x1b[6;69H" + sjis("○"),               // over the left half of a character
      "\x1b[25;80Hq",                         // the last cell
      "\x1b[2J" + sjis("\x1b[9;23H起動中です。しばらくお待ちください。"),
  };
  for (const std::string& edit : edits) {
    write(device, edit);
    term.feed(painter.paint(device, {80, 25}));
    expect_shows(term, device);
  }
  EXPECT_EQ(term.scrolls, 0);
}

// Named by the cells an ambiguous-width character takes on the terminal.
INSTANTIATE_TEST_SUITE_P(Ambiguous, PainterOnTerminal, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& i) { return i.param == 1 ? "narrow" : "wide"; });

TEST(Painter, PlacesEveryCellItselfWhenTheTerminalDrawsLineGlyphsWide) {
  ConsoleDevice device;
  write(device, "\x1b[3;10H\x06" "a\x06" "b\x1b[25;78Hz\x06\x04");
  TestTerminal term(80, 25, 2, 2);
  Painter painter;
  term.feed(painter.paint(device, {80, 25}));
  EXPECT_EQ(term.text(11, 3), "a");
  EXPECT_EQ(term.text(13, 3), "b");
  EXPECT_EQ(term.text(78, 25), "z");
  EXPECT_EQ(term.scrolls, 0);
}

TEST(Painter, SendsOnlyWhatChanged) {
  ConsoleDevice device = busy_screen();
  Painter painter;
  painter.paint(device, {80, 25});
  EXPECT_EQ(painter.paint(device, {80, 25}), "");
  write(device, "\x1b[10;5HX");
  EXPECT_EQ(painter.paint(device, {80, 25}), "\x1b[10;5HX");
  write(device, "\x1b[10;5H\x1b[33mXY\x1b[0m");
  EXPECT_EQ(painter.paint(device, {80, 25}), "\x1b[0;33m\x1b[10;5HXY\x1b[0m");
}

TEST(Painter, RepaintsEverythingAfterInvalidate) {
  ConsoleDevice device = busy_screen();
  Painter painter;
  painter.paint(device, {80, 25});
  painter.invalidate();
  TestTerminal term(80, 25);
  term.feed("\x1b[3;3Hgarbage left by a resume");
  term.feed(painter.paint(device, {80, 25}));
  expect_shows(term, device);
}

TEST(Painter, PaintsOnlyTheRowsTheTerminalHas) {
  ConsoleDevice device = busy_screen();
  TestTerminal term(80, 24);
  Painter painter;
  std::string out = painter.paint(device, {80, 24});
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos);
  term.feed(out);
  expect_shows(term, device, 24);
  EXPECT_EQ(term.scrolls, 0);
}

TEST(Painter, SendsOneBellPerPaintWhenTheModelRang) {
  ConsoleDevice device;
  Painter painter;
  painter.paint(device, {80, 25});
  write(device, "\a\a\a");
  std::string out = painter.paint(device, {80, 25});
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
  write(device, "x");
  out = painter.paint(device, {80, 25});
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 0);
}

TEST(Painter, ShowsTheModelsCursorOnlyWhenItIsOn) {
  ConsoleDevice device;
  Painter painter;
  TestTerminal term(80, 25);
  write(device, "\x1b[3;7Hab");
  term.feed(painter.paint(device, {80, 25}));
  EXPECT_TRUE(term.cursor_visible);
  EXPECT_EQ(term.cursor_column, 9);
  EXPECT_EQ(term.cursor_row, 3);
  write(device, "\x1b[>5h\x1b[10;10Hc");
  term.feed(painter.paint(device, {80, 25}));
  EXPECT_FALSE(term.cursor_visible);
}

TEST(Painter, TooSmallTerminalShowsTheSizeNeededUntilEnlarged) {
  ConsoleDevice device = busy_screen();
  Painter painter;
  TestTerminal small(60, 20);
  small.feed(painter.paint(device, {60, 20}));
  const std::string message = "futago needs a terminal of at least 80x24 (now 60x20)";
  int column = (60 - static_cast<int>(message.size())) / 2 + 1;
  EXPECT_EQ(small.row_text(10), std::string(column - 1, ' ') + message +
                                    std::string(60 - message.size() - (column - 1), ' '));
  for (int row = 1; row <= 20; ++row) {
    if (row != 10) {
      EXPECT_EQ(small.row_text(row), std::string(60, ' ')) << "row " << row;
    }
  }

  // The program goes on underneath; the message stays as it is.
  write(device, "\x1b[4;5Hnew text\a");
  EXPECT_EQ(painter.paint(device, {60, 20}), "\a");
  TestTerminal narrow(79, 25);
  narrow.feed(painter.paint(device, {79, 25}));
  EXPECT_NE(narrow.row_text(13).find("(now 79x25)"), std::string::npos);

  TestTerminal large(80, 25);
  large.feed("\x1b[13;10H" + message);
  large.feed(painter.paint(device, {80, 25}));
  expect_shows(large, device);
}

TEST(ScreenText, TrimsTrailingBlanksAndEmptyRows) {
  ConsoleDevice device;
  EXPECT_EQ(platform::screen_text(device), "");
  write(device, "\x1b[2;3Hab   \x1b[5;1H\x01\x06" + sjis("ＥＭＳ") + "\x1b[10;1H   ");
  EXPECT_EQ(platform::screen_text(device), "\n  ab\n\n\n┌─ＥＭＳ\n");
}

}  // namespace
