/*
 * Checks the bytes a painter sends by running them through a small terminal emulator and comparing
 * its cells with the console model's. Bytes written to a ConsoleDevice change the model,
 * Painter::paint turns the model into output, TestTerminal::feed interprets that output, and
 * expect_shows compares the two grids cell by cell. The painter remembers what it last sent, so a
 * test that feeds several paints must give them all to the same terminal, in order. Output in
 * Shift JIS or EUC-JP goes through decoded first, because the emulator reads UTF-8 alone. The
 * later tests cover colour modes, captions and the plain text of a screen in the same way.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/console_device.h"
#include "platform/terminal.h"
#include "support/temp_tree.h"

namespace {

using platform::Codeset;
using platform::ColourMode;
using platform::ConsoleDevice;
using platform::Painter;
using platform::TerminalSize;
using test::sjis;

// A terminal as far as the painter uses one: cursor positioning, colours
// (the eight, the 256-colour palette and 24 bits), clearing, autowrap (on
// until switched off; it wraps and scrolls), cursor visibility, the bell,
// the DEC line-drawing set, the window title and UTF-8 text. The arrows,
// circles and other ambiguous-width characters are drawn `ambiguous_width`
// cells wide, the line-drawing characters `box_width`. Writing over half of
// a wide character blanks the other half, as xterm does.
class TestTerminal {
 public:
  TestTerminal(int columns, int rows, int ambiguous_width = 1, int box_width = 1)
      : columns_(columns), rows_(rows), ambiguous_(ambiguous_width), box_(box_width),
        cells_(rows, std::vector<Cell>(columns)) {}

  // Splits the bytes into escape sequences, control bytes and whole characters. Cursor, colours,
  // modes and character set are members, so they carry over from one call to the next, but a
  // sequence must be complete within one call. A newline also returns the cursor to column 1, and
  // a control byte with no case of its own fails the test.
  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        i = escape(bytes, i);
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else if (b == '\n') {
        new_line();
        ++i;
      } else if (b < 0x20 || b == 0x7f) {
        ADD_FAILURE() << "control byte " << int(b) << " sent";
        ++i;
      } else {
        // The lead byte alone gives the length of a character: 0xe5 is at least 0xe0 and below
        // 0xf0, so three bytes are taken. Continuation bytes are not checked, so the input has to
        // be valid UTF-8.
        size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        put(bytes.substr(i, n));
        i += n;
      }
    }
  }

  // The character that starts in a cell; "" for the right half of a wide one.
  std::string text(int column, int row) const { return at(column, row).text; }
  // The SGR parameters of a cell's colours ("31", "38;5;124", "48;2;0;0;0"),
  // "" for the terminal's defaults.
  std::string fg(int column, int row) const { return at(column, row).fg; }
  std::string bg(int column, int row) const { return at(column, row).bg; }
  std::string row_text(int row) const {
    std::string out;
    for (int c = 1; c <= columns_; ++c) out += text(c, row);
    return out;
  }

  int bells = 0;
  // Counts the rows pushed off the top. Tests expect 0, which shows that nothing ran past the last
  // cell of the bottom row.
  int scrolls = 0;
  std::string title;
  int titles_set = 0;
  bool cursor_visible = true;
  int cursor_column = 1, cursor_row = 1;

 private:
  // One screen position, a default-coloured blank at first. Empty text is reserved for the right
  // half of a wide character; break_wide and expect_shows rely on that, so a blank must be stored
  // as a space.
  struct Cell {
    std::string text = " ";
    std::string fg, bg;
  };

  // Columns and rows count from 1, as in the escape sequences, and are turned into indices only
  // here. There is no range check; callers keep within the grid.
  const Cell& at(int column, int row) const { return cells_[row - 1][column - 1]; }
  Cell& at(int column, int row) { return cells_[row - 1][column - 1]; }

  // Decodes the character and sorts it by code point. For "写" (e5 86 99) the lead byte gives 5,
  // then 0x146, then 0x5199, which is at or above 0x3000 and so two cells wide. Half-width
  // katakana and the replacement character also lie above 0x3000, so their tests must come before
  // the last line.
  int width_of(const std::string& ch) const {
    unsigned cp = 0;
    unsigned char b = ch[0];
    if (ch.size() == 1) return 1;
    cp = ch.size() == 2 ? b & 0x1f : ch.size() == 3 ? b & 0x0f : b & 0x07;
    for (size_t k = 1; k < ch.size(); ++k) cp = (cp << 6) | (ch[k] & 0x3f);
    if (cp >= 0x2500 && cp <= 0x257f) return box_;
    if ((cp >= 0x2190 && cp <= 0x21ff) || (cp >= 0x25a0 && cp <= 0x25ff)) return ambiguous_;
    if (cp >= 0xff61 && cp <= 0xff9f) return 1;  // half-width katakana
    if (cp >= 0xfff0) return 1;                   // the replacement character
    if (cp >= 0x0300 && cp <= 0x036f) return 0;   // combining accents
    return cp >= 0x3000 ? 2 : 1;
  }

  // Handles the sequence that starts at i and returns the index just after it. A sequence cut off
  // by the end of the input has final byte 0, and the index returned then lies past the end, which
  // stops the loop in feed.
  size_t escape(const std::string& bytes, size_t i) {
    size_t end = i + 2;
    char kind = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    if (kind == '(' && i + 2 < bytes.size() && (bytes[i + 2] == '0' || bytes[i + 2] == 'B')) {
      // The choice of set stays in force until the next such sequence, even across calls of feed,
      // so a paint that ends in line drawing would spoil the text after it.
      line_drawing_ = bytes[i + 2] == '0';
      return i + 3;
    }
    if (kind == ']') return osc(bytes, i + 2);
    if (kind != '[') {
      ADD_FAILURE() << "unexpected escape";
      // Only the escape byte is skipped, so what follows it is read as ordinary text.
      return i + 1;
    }
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
    std::string params = bytes.substr(i + 2, end - i - 2);
    char final_byte = end < bytes.size() ? bytes[end] : 0;
    sequence(params, final_byte);
    return end + 1;
  }

  // OSC 2 (the title) up to its string terminator; nothing in it may be a
  // control character.
  size_t osc(const std::string& bytes, size_t i) {
    // Only ESC backslash is accepted as the terminator. Without one the rest of the input is
    // dropped, since there is no telling where the title ends.
    size_t end = bytes.find("\x1b\\", i);
    if (bytes.compare(i, 2, "2;") != 0 || end == std::string::npos) {
      ADD_FAILURE() << "unexpected OSC " << bytes.substr(i, 20);
      return bytes.size();
    }
    title = bytes.substr(i + 2, end - i - 2);
    ++titles_set;
    for (unsigned char c : title) {
      if (c < 0x20 || c == 0x7f) ADD_FAILURE() << "control byte " << int(c) << " in the title";
    }
    return end + 2;
  }

  // Colour parameters as they were given: 30-37, 38;5;n or 38;2;r;g;b (and
  // the same for backgrounds).
  void colours(const std::vector<int>& v) {
    for (size_t k = 0; k < v.size(); ++k) {
      int code = v[k];
      // Codes apply from left to right, so "0;33;44" clears both colours first and then leaves
      // "33" and "44".
      if (code == 0) fg_ = bg_ = "";
      if (code >= 30 && code <= 37) fg_ = std::to_string(code);
      if (code >= 40 && code <= 47) bg_ = std::to_string(code);
      if (code == 38 || code == 48) {
        // The parameters of an extended colour must be skipped, or they would be taken for codes
        // of their own. In "38;5;34" n is 2, the foreground becomes "38;5;34" and the 34 never
        // counts as plain blue; the 2;r;g;b form takes four.
        size_t n = k + 1 < v.size() && v[k + 1] == 5 ? 2 : 4;
        std::string sgr = std::to_string(code);
        for (size_t j = 1; j <= n && k + j < v.size(); ++j) sgr += ";" + std::to_string(v[k + j]);
        (code == 38 ? fg_ : bg_) = sgr;
        k += n;
      }
    }
  }

  std::vector<int> numbers(const std::string& params) {
    // Starting with one zero means the result is never empty, so callers may read the first value
    // unchecked. An empty string gives {0}, and ";5" gives {0, 5}.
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
      // Private modes are switched on by "h" and off by any other final byte. Modes other than
      // autowrap and cursor visibility are accepted without effect.
      int mode = numbers(params.substr(1))[0];
      bool on = final_byte == 'h';
      if (mode == 7) autowrap_ = on;
      if (mode == 25) cursor_visible = on;
      return;
    }
    std::vector<int> v = numbers(params);
    if (final_byte == 'H') {
      // A missing or zero parameter means 1, and positions outside the screen are pulled to its
      // edge. Positioning also drops a pending wrap, so the next character lands at the addressed
      // cell and not on a new line.
      cursor_row = std::clamp(v[0] ? v[0] : 1, 1, rows_);
      cursor_column = std::clamp(v.size() > 1 && v[1] ? v[1] : 1, 1, columns_);
      wrap_pending_ = false;
    } else if (final_byte == 'G') {
      cursor_column = std::clamp(v[0] ? v[0] : 1, 1, columns_);
      wrap_pending_ = false;
    } else if (final_byte == 'J' && v[0] == 2) {
      for (auto& row : cells_) {
        // Erased cells take the current background but the default foreground. In the modes that
        // send the console's own colours expect_shows wants a foreground on blanks too, so
        // clearing alone does not satisfy it; the blanks have to be written.
        for (Cell& c : row) c = Cell{" ", "", bg_};
      }
    } else if (final_byte == 'm') {
      colours(v);
    } else if (final_byte == 't' && (v[0] == 22 || v[0] == 23)) {
      // The title stack: nothing to show.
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
    // On the bottom row the screen moves up instead of the cursor: the top row is lost and a blank
    // one in default colours is added, while the cursor stays on the last row.
    ++scrolls;
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns_);
  }

  // The cell is about to be overwritten: a wide character it is half of goes.
  void break_wide(int column) {
    // Empty text here means the column is a right half, so its left half turns blank. Empty text
    // in the next column means this one is a left half, so the right half turns blank. The blanked
    // cell keeps its colours.
    if (column > 1 && at(column, cursor_row).text.empty()) at(column - 1, cursor_row).text = " ";
    if (column < columns_ && at(column + 1, cursor_row).text.empty()) {
      at(column + 1, cursor_row).text = " ";
    }
  }

  // The DEC line-drawing set's letters for the frame's lines.
  std::string drawn(const std::string& ch) const {
    // The position of a letter in kLetters is the index of its line in kLines, so the two must
    // stay in step: "q" is at 5 and gives "─". A blank passes in either set; any other character
    // sent while line drawing is on is a failure, which catches text sent before the switch back
    // to ASCII.
    if (!line_drawing_ || ch == " ") return ch;
    static const std::string kLetters = "lkmjxqtu";
    static const char* const kLines[] = {"┌", "┐", "└", "┘", "│", "─", "├", "┤"};
    size_t k = ch.size() == 1 ? kLetters.find(ch[0]) : std::string::npos;
    if (k == std::string::npos) {
      ADD_FAILURE() << "'" << ch << "' sent in the line-drawing set";
      return ch;
    }
    return kLines[k];
  }

  void put(const std::string& sent) {
    std::string ch = drawn(sent);
    int width = width_of(ch);
    // A combining mark takes no cell: it joins the text of the cell before the cursor, and the
    // cursor stays where it is.
    if (width == 0) {
      if (cursor_column > 1) at(cursor_column - 1, cursor_row).text += ch;
      return;
    }
    // The wrap put off by an earlier character in the last column happens now. Filling the bottom
    // right cell therefore does not scroll by itself; only a further character does. With autowrap
    // off that character overwrites the last cell.
    if (wrap_pending_ && autowrap_) new_line();
    wrap_pending_ = false;
    // A wide character does not fit in the last column: at column 80 of 80 it would need 81. It
    // moves to the next line with autowrap on and is dropped with it off.
    if (cursor_column + width - 1 > columns_) {
      if (!autowrap_) return;
      new_line();
    }
    // Both cells of a wide character need this before the new text goes in, since each may hold
    // half of a different old character.
    for (int k = 0; k < width; ++k) break_wide(cursor_column + k);
    at(cursor_column, cursor_row) = Cell{ch, fg_, bg_};
    if (width == 2) at(cursor_column + 1, cursor_row) = Cell{"", fg_, bg_};
    cursor_column += width;
    if (cursor_column > columns_) {
      // The cursor never stands beyond the last column; wrap_pending_ tells a full row from a
      // cursor merely placed there.
      cursor_column = columns_;
      wrap_pending_ = true;
    }
  }

  int columns_, rows_, ambiguous_, box_;
  std::vector<std::vector<Cell>> cells_;
  std::string fg_, bg_;
  bool autowrap_ = true, wrap_pending_ = false;
  bool line_drawing_ = false;
};

// The VGA colours of a DOS/V console for SGR 30-37 (and 40-47), and their
// nearest in the 256-colour palette's cube and grey ramp.
const char* const kVgaRgb[8] = {"0;0;0",   "170;0;0",   "0;170;0",   "170;85;0",
                                "0;0;170", "170;0;170", "0;170;170", "170;170;170"};
// Indexed by the SGR code less 30 or 40. The cube counts 16 + 36r + 6g + b with levels 0, 95, 135,
// 175 and so on: 170;85;0 is nearest to levels 3, 1, 0, so 16 + 108 + 6 = 130. The grey 170 is
// nearest to 168 in the ramp, entry 248.
const int kVga256[8] = {16, 124, 34, 130, 19, 127, 37, 248};

// The colour a terminal should show for the console's code (0: its
// default, light grey text on black).
std::string painted(ColourMode mode, int code, bool background) {
  int base = background ? 40 : 30;
  // Code 0 becomes colour 7 for text and 0 for background, so kEight gives "37" and "40".
  // Foreground 33 has index 3, which kPalette256 turns into "38;5;130".
  int vga = code == 0 ? (background ? 0 : 7) : code - base;
  std::string extended = background ? "48;" : "38;";
  switch (mode) {
    case ColourMode::kTerminal: return code == 0 ? "" : std::to_string(code);
    case ColourMode::kEight: return std::to_string(base + vga);
    case ColourMode::kPalette256: return extended + "5;" + std::to_string(kVga256[vga]);
    case ColourMode::kTrueColour: return extended + "2;" + kVgaRgb[vga];
  }
  return "?";
}

// Every cell of rows 1..rows shows what the model holds, in its colours; the
// second cell of a double-byte character is its right half or a blank.
void expect_shows(const TestTerminal& term, const ConsoleDevice& model, int rows = 25,
                  ColourMode mode = ColourMode::kTerminal) {
  // The ASSERT macros leave only this function at the first wrong cell; the calling test carries
  // on and may report more failures.
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= ConsoleDevice::kColumns; ++column) {
      const platform::Cell& cell = model.cell(column, row);
      std::string want = model.cell_utf8(column, row);
      std::string got = term.text(column, row);
      // The model gives an arrow two cells, but a terminal may draw it in one. The second cell is
      // then a blank, which must have replaced whatever stood there before; its colours are
      // checked like those of other cells.
      if (cell.kind == platform::Cell::kTrail) {
        ASSERT_TRUE(got.empty() || got == " ") << "right half at " << column << "," << row
                                               << ": '" << got << "' in '"
                                               << term.row_text(row) << "'";
      } else {
        ASSERT_EQ(got, want) << "at " << column << "," << row << " in '" << term.row_text(row)
                             << "', model '" << model.row_text(row) << "'";
      }
      ASSERT_EQ(term.fg(column, row), painted(mode, cell.fg, false)) << "fg at " << column << "," << row;
      ASSERT_EQ(term.bg(column, row), painted(mode, cell.bg, true)) << "bg at " << column << "," << row;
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
  // Frame glyphs are single bytes in the console's character set, and 1 + 1 + 76 + 1 + 1 of them
  // and blanks make exactly 80 cells.
  write(device, "\x1b[1;1H\x01\x06\x1b[30;47m" + std::string(76, ' ') + "\x1b[0m\x06\x02");
  for (int row = 2; row <= 23; ++row) {
    write(device, "\x1b[" + std::to_string(row) + ";1H\x05 \x1b[" + std::to_string(row) + ";79H \x05");
  }
  write(device, "\x1b[24;1H\x03" + std::string(78, '\x06') + "\x04");
  write(device, "\x1b[4;5H" + sjis("起動中です。↑↓←→●○◎【】") + "\x19\x06\x17");
  // Wide and half-width characters alternate with changes of colour, so a terminal that draws the
  // arrows narrow would shift everything after them unless the painter puts it in place.
  write(device, "\x1b[5;5H\x1b[43m" + sjis("↑") + "\x1b[0m" + sjis("･") + "\x1b[43m" + sjis("↓") +
                    "\x1b[0m:" + sjis("移動 ｶﾀｶﾅ") + "\\x");
  write(device, "\x1b[6;70H\x1b[31;44m" + sjis("●赤い丸") + "\x1b[0m");
  // Takes columns 79 and 80 of the bottom row, where careless output would wrap and scroll the
  // screen.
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
  // The edits build on each other, with one paint after each. In the first, "ab" covers 起 in
  // columns 5 and 6, 漢 covers 動 in 7 and 8, and "x" in 9 cuts 中 in half. The ○ at column 69
  // reaches into 70, the left half of ●.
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
  // The literals are split because a hex escape would otherwise take the following "a" or "b" as
  // another digit. On this terminal the glyph at column 10 also fills 11, so "a" is right only if
  // it is placed by its own position. The glyph at column 80 of the bottom row would wrap and
  // scroll if autowrap were still on.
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
  // The output is thrown away; the call only makes the painter record this screen as already sent.
  painter.paint(device, {80, 25});
  EXPECT_EQ(painter.paint(device, {80, 25}), "");
  write(device, "\x1b[10;5HX");
  EXPECT_EQ(painter.paint(device, {80, 25}), "\x1b[10;5HX");
  write(device, "\x1b[10;5H\x1b[33mXY\x1b[0m");
  // The X is sent again although its letter is the same, because its colour changed. The colours
  // come before the position, and the paint ends by resetting them.
  EXPECT_EQ(painter.paint(device, {80, 25}), "\x1b[0;33m\x1b[10;5HXY\x1b[0m");
}

TEST(Painter, RepaintsEverythingAfterInvalidate) {
  ConsoleDevice device = busy_screen();
  Painter painter;
  painter.paint(device, {80, 25});
  // The earlier paint never reached this terminal. Without this call the next one would be empty,
  // as the model has not changed, and the garbage would stay.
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
  // Three rings before a paint are merged into one, and that paint uses them up, so the next has
  // none.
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
  // Two letters written from column 7 leave the model's cursor at 9, and the terminal's must end
  // there whatever was painted last.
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
  // The message is plain ASCII, so its size is its width: (60 - 53) / 2 + 1 = 4, leaving three
  // blanks before it and four after.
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
  // The model's new text is held back while the message is up, but the bell still passes.
  EXPECT_EQ(painter.paint(device, {60, 20}), "\a");
  TestTerminal narrow(79, 25);
  // A new size redraws the message with its own numbers. Here the columns alone are too few.
  narrow.feed(painter.paint(device, {79, 25}));
  EXPECT_NE(narrow.row_text(13).find("(now 79x25)"), std::string::npos);

  TestTerminal large(80, 25);
  large.feed("\x1b[13;10H" + message);
  // The message may still be on the terminal, so growing to a usable size has to repaint the whole
  // screen, including the text written in the meantime.
  large.feed(painter.paint(device, {80, 25}));
  expect_shows(large, device);
}


// What a terminal in the codeset receives, as the UTF-8 a test terminal
// reads: the escape sequences are ASCII in all three.
std::string decoded(const std::string& bytes, Codeset codeset) {
  if (codeset == Codeset::kUtf8) return bytes;
  iconv_t cd = iconv_open("UTF-8", codeset == Codeset::kShiftJis ? "CP932" : "EUC-JP-MS");
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = bytes[i];
    size_t n = 1;
    // Lead bytes of Shift JIS take a second byte; 0xa1 to 0xdf are half-width katakana of one
    // byte. The pair must be taken together, as the second byte can look like ASCII: 表 is 95 5c,
    // and 5c alone is a backslash. In EUC-JP 0x8f starts three bytes and other high bytes start
    // two.
    if (codeset == Codeset::kShiftJis && ((b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc))) n = 2;
    if (codeset == Codeset::kEucJp && b >= 0x80) n = b == 0x8f ? 3 : 2;
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      char buffer[8];
      char* src = const_cast<char*>(bytes.data() + i);
      size_t left = n, room = sizeof buffer;
      char* dst = buffer;
      // Returns the converter to its initial state, so a failed character does not affect the next
      // one. Converting one character at a time also lets the failure name its byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) {
        ADD_FAILURE() << "not a character of the codeset at byte " << i;
      }
      out.append(buffer, sizeof buffer - room);
    }
    i += n;
  }
  iconv_close(cd);
  return out;
}

// Widths in tests follow the C library's UTF-8 tables.
class Utf8Locale {
 public:
  // The old name is copied before the second call, because the string setlocale returns may be
  // overwritten by it. The destructor restores it, also when a test skips early, so the object
  // must live as long as the paints that need its widths.
  Utf8Locale() : saved_(setlocale(LC_CTYPE, nullptr)) { ok_ = setlocale(LC_CTYPE, "C.UTF-8") != nullptr; }
  ~Utf8Locale() { setlocale(LC_CTYPE, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_;
};

const ColourMode kDosModes[] = {ColourMode::kEight, ColourMode::kPalette256, ColourMode::kTrueColour};

TEST(PainterColours, DosModesPaintEveryCellInTheConsolesOwnColours) {
  for (ColourMode mode : kDosModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    ConsoleDevice device = busy_screen();
    Painter painter(mode);
    TestTerminal term(80, 25);
    // This text has the terminal's default colours, which differ from the explicit ones expected
    // here, so each cell must be written again, blanks included.
    term.feed("\x1b[3;3Hleft over in the terminal's colours");
    term.feed(painter.paint(device, {80, 25}));
    expect_shows(term, device, 25, mode);
    for (const char* edit : {"\x1b[7;5H\x1b[45mcursor\x1b[0m", "\x1b[2J\x1b[1;1H\x1b[30;47mtitle\x1b[0m"}) {
      write(device, edit);
      term.feed(painter.paint(device, {80, 25}));
      expect_shows(term, device, 25, mode);
    }
    painter.invalidate();
    // A repaint over a screen that is already right must leave it so.
    term.feed(painter.paint(device, {80, 25}));
    expect_shows(term, device, 25, mode);
  }
}

TEST(PainterColours, SequencesForEachKindOfTerminal) {
  struct Case {
    ColourMode mode;
    const char* default_colours;  // the console's default
    const char* yellow_on_blue;   // 33 and 44
  };
  const Case cases[] = {
      {ColourMode::kTerminal, "", "\x1b[0;33;44m"},
      {ColourMode::kEight, "\x1b[0;37;40m", "\x1b[0;33;44m"},
      {ColourMode::kPalette256, "\x1b[0;38;5;248;48;5;16m", "\x1b[0;38;5;130;48;5;19m"},
      {ColourMode::kTrueColour, "\x1b[0;38;2;170;170;170;48;2;0;0;0m", "\x1b[0;38;2;170;85;0;48;2;0;0;170m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ConsoleDevice device;
    Painter painter(c.mode);
    painter.paint(device, {80, 25});
    write(device, "\x1b[10;5HA\x1b[33;44mB\x1b[0m");
    // The A is in the console's default colours, which need a sequence in all modes but kTerminal.
    // No cursor move follows, since after the B both cursors stand at column 7.
    EXPECT_EQ(painter.paint(device, {80, 25}),
              std::string(c.default_colours) + "\x1b[10;5HA" + c.yellow_on_blue + "B\x1b[0m");
  }
}

TEST(PainterCodesets, EveryCellInItsOwnCellsInShiftJisAndEucJp) {
  for (Codeset codeset : {Codeset::kShiftJis, Codeset::kEucJp}) {
    SCOPED_TRACE(static_cast<int>(codeset));
    ConsoleDevice device = busy_screen();
    write(device, "\x1b[8;5H" + sjis("～－¢") + "\x1b[8;60H\x1b[36m" + sjis("ｱｲｳ") + "\x06\x05\x1b[0m");
    Painter painter(ColourMode::kTerminal, codeset);
    // Japanese terminals draw every double-byte character two cells wide.
    TestTerminal term(80, 25, 2);
    term.feed(decoded(painter.paint(device, {80, 25}), codeset));
    expect_shows(term, device);
    // Frame glyphs and letters now replace double-byte characters, so one paint has to switch
    // between the line-drawing set and ASCII. The emulator fails on text sent in the wrong set.
    write(device, "\x1b[4;5Hab\x01\x02" + sjis("漢") + "\x1b[24;1H\x1b[43m\x03\x06\x1b[0m");
    std::string out = painter.paint(device, {80, 25});
    term.feed(decoded(out, codeset));
    expect_shows(term, device);
    // The paint drew lines and leaves the terminal in ASCII.
    ASSERT_NE(out.find("\x1b(0"), std::string::npos);
    EXPECT_EQ(out.compare(out.rfind("\x1b("), 3, "\x1b(B"), 0);
  }
}

TEST(PainterCodesets, ShiftJisSendsTheConsolesOwnBytes) {
  ConsoleDevice device;
  write(device, "\x1b[>5h");
  Painter painter(ColourMode::kTerminal, Codeset::kShiftJis);
  painter.paint(device, {80, 25});
  write(device, "\x1b[3;3H" + sjis("表ｶ"));
  // The blank for the right half goes out first: sent afterwards, it would destroy the character
  // where that is drawn two cells wide. The katakana is placed by its own position, so it does not
  // depend on how far 表 moved the cursor.
  EXPECT_EQ(painter.paint(device, {80, 25}), "\x1b[3;4H \x1b[3;3H" + sjis("表") + "\x1b[3;5H" + sjis("ｶ"));
}

TEST(PainterCaption, TitleAndTheRowBelowTheScreenShowIt) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  ConsoleDevice device = busy_screen();
  Painter painter(ColourMode::kTrueColour);
  TestTerminal term(90, 30);
  term.feed(painter.paint(device, {90, 30}));
  EXPECT_EQ(term.titles_set, 0);
  painter.set_caption("D: /mnt/backup/写真/IMG_0001.jpg");
  EXPECT_TRUE(painter.caption_pending());
  term.feed(painter.paint(device, {90, 30}));
  EXPECT_FALSE(painter.caption_pending());
  EXPECT_EQ(term.title, "D: /mnt/backup/写真/IMG_0001.jpg");
  std::string row = term.row_text(26);
  // The caption is 32 cells wide, with 写真 taking four of them, and blanks fill the row to 90.
  // Right halves have empty text, so the row reads as the caption itself.
  EXPECT_EQ(row, "D: /mnt/backup/写真/IMG_0001.jpg" + std::string(90 - 32, ' '));
  for (int column = 1; column <= 90; ++column) {
    ASSERT_EQ(term.fg(column, 26), painted(ColourMode::kTrueColour, 0, false)) << column;
    ASSERT_EQ(term.bg(column, 26), painted(ColourMode::kTrueColour, 0, true)) << column;
  }
  EXPECT_EQ(term.row_text(27), std::string(90, ' '));
  expect_shows(term, device, 25, ColourMode::kTrueColour);

  // The same caption again sends nothing; after a resume everything again.
  painter.set_caption("D: /mnt/backup/写真/IMG_0001.jpg");
  EXPECT_EQ(painter.paint(device, {90, 30}), "");
  painter.invalidate();
  term.feed(painter.paint(device, {90, 30}));
  // The second title comes from the paint after invalidate, so the repeated caption set none.
  EXPECT_EQ(term.titles_set, 2);
  EXPECT_EQ(term.row_text(26), row);
}

// A line wider than the terminal keeps its start and, with twice the room,
// its end around an ellipsis: a path keeps its file name.
TEST(PainterCaption, ShortenedInTheMiddleCellsExact) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::string dots = "\u2026";
  std::string wide;
  for (int k = 0; k < 41; ++k) wide += "写";
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
  };
  const std::string name = "/this is a really long file name.txt";
  struct Case {
    std::string caption;
    std::string row;  // of an 80-column terminal
  };
  // Of 80 cells the ellipsis takes one; a third of the other 79 is 26 for the start, and 53 are
  // left for the end. The 41 wide characters need 82 cells: 13 fill the first 26, and 26 of them
  // fill 52 of the 53, so a blank ends the row. A caption of exactly 80 cells is not cut.
  const Case cases[] = {
      {std::string(100, 'x'), std::string(26, 'x') + dots + std::string(53, 'x')},
      {std::string(79, 'x') + "写", std::string(26, 'x') + dots + std::string(51, 'x') + "写"},
      {std::string(78, 'x') + "写", std::string(78, 'x') + "写"},
      // A wide character that would cross the cut is left out.
      {wide, repeat("写", 13) + dots + repeat("写", 26) + " "},
      {"C: /tmp/" + std::string(60, 'd') + name,
       "C: /tmp/" + std::string(18, 'd') + dots + std::string(53 - name.size(), 'd') + name},
      // A mark of no width stays with its letter.
      {"C: e\u0301t\u00e9", "C: e\u0301t\u00e9" + std::string(74, ' ')},
  };
  for (const Case& c : cases) {
    ConsoleDevice device;
    Painter painter;
    painter.set_caption(c.caption);
    TestTerminal term(80, 26);
    term.feed(painter.paint(device, {80, 26}));
    EXPECT_EQ(term.row_text(26), c.row) << c.caption;
    // Only the row is shortened; the window title gets the full caption.
    EXPECT_EQ(term.title, c.caption);
  }
}

// What is said of a path stays whole; the path gives way in its middle,
// keeping its file name, unless what is said leaves it no room.
TEST(PainterCaption, ATailStaysWholeAndThePathGivesWay) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::string dots = "\u2026";
  const std::string said = ": not deleted: its partner is gone since the search";  // 51 cells
  struct Case {
    platform::CaptionLine line;
    std::string row;  // of an 80-column terminal
  };
  // The tail takes 51 of 80 cells and leaves 29 for the path. Less the ellipsis that is 28, split
  // into 9 for the start and 19 for the end: "C: /ddddd", then twelve letters and "/a1.txt". In
  // the last case 70 cells of tail leave only 10, so the joined line is cut at 26 and 53 like a
  // plain caption.
  const Case cases[] = {
      {{"C: /" + std::string(40, 'd') + "/a1.txt", said},
       "C: /ddddd" + dots + std::string(12, 'd') + "/a1.txt" + said},
      {{"C: /short", said}, "C: /short" + said + std::string(20, ' ')},
      // Too long a tail: the line as a whole gives way.
      {{"C: /" + std::string(40, 'd'), std::string(70, 't')},
       "C: /" + std::string(22, 'd') + dots + std::string(53, 't')},
  };
  for (const Case& c : cases) {
    ConsoleDevice device;
    Painter painter;
    painter.set_caption(platform::Caption{c.line.whole(), {c.line}, {}});
    TestTerminal term(80, 26);
    term.feed(painter.paint(device, {80, 26}));
    EXPECT_EQ(term.row_text(26), c.row) << c.line.whole();
  }
}

TEST(PainterCaption, NoRowBelowTheScreenOnATerminalOfItsSize) {
  ConsoleDevice device;
  Painter painter;
  painter.set_caption("C: /home/u");
  std::string out = painter.paint(device, {80, 25});
  // With 25 rows there is no row for the caption, and addressing row 26 would be pulled onto the
  // screen's last row. The title is still sent.
  EXPECT_EQ(out.find("\x1b[26;"), std::string::npos);
  EXPECT_NE(out.find("\x1b]2;C: /home/u\x1b\\"), std::string::npos);
}

TEST(PainterCaption, NoHostNameReachesTheTerminalAsASequence) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::string r = "\uFFFD";
  struct Case {
    std::string name;
    std::string shown;
  };
  // Each control character becomes one replacement mark, including the two-byte forms c2 9b and c2
  // 9d, which some terminals obey like ESC [ and ESC ]. Malformed UTF-8 gives one mark per byte,
  // nine in the fifth case. An ESC backslash left as it is would end the title early.
  const Case cases[] = {
      {"a\x1b]2;evil\x07" "b", "a" + r + "]2;evil" + r + "b"},
      {"end\x1b\\x", "end" + r + "\\x"},
      {"bell\x07\x7f", "bell" + r + r},
      {"c1\xc2\x9b" "31m\xc2\x9d", "c1" + r + "31m" + r},
      {"bad\xff\xfe\xc0\xaf\xed\xa0\x80\xe6\x97", "bad" + r + r + r + r + r + r + r + r + r},
      {"写真\t\n", "写真" + r + r},
  };
  for (Codeset codeset : {Codeset::kUtf8, Codeset::kShiftJis, Codeset::kEucJp}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.shown);
      ConsoleDevice device;
      Painter painter(ColourMode::kTerminal, codeset);
      painter.set_caption("C: /x/" + c.name);
      TestTerminal term(80, 26, 2);
      term.feed(decoded(painter.paint(device, {80, 26}), codeset));
      // Outside UTF-8 a character the codeset lacks shows as "?".
      std::string want = "C: /x/" + c.shown;
      if (codeset != Codeset::kUtf8) {
        // The loop ends because the "?" put in does not contain the mark it searches for.
        for (size_t at; (at = want.find(r)) != std::string::npos;) want.replace(at, r.size(), "?");
      }
      EXPECT_EQ(term.title, want);
      EXPECT_EQ(term.row_text(26).substr(0, want.size()), want);
    }
  }
}

// Printed into the shell, each row is as wide as on the screen, however
// wide the terminal draws the arrows and line glyphs.
TEST(ScreenText, RowsCellExactWithTrailingBlanksAndEmptyRowsTrimmed) {
  ConsoleDevice empty;
  EXPECT_EQ(platform::screen_text(empty), "");
  ConsoleDevice device;
  write(device, "\x1b[2;3Hab   \x1b[5;1H\x01\x06" + sjis("ＥＭＳ") + "\x1b[10;1H   ");
  write(device, "\x1b[24;1H\x03\x06\x06\x1b[43m" + sjis("↑") + "\x1b[0m" + sjis("･") + "\x1b[43m" + sjis("↓") +
                    "\x1b[0m:" + sjis("移動 ｶﾀｶﾅ ←･→") + std::string(55, '\x06') + "\x04");
  // Guards the test data: the characters before add up to 79 cells, so the corner glyph must stand
  // in column 80.
  ASSERT_EQ(device.cell(80, 24).byte, 4);
  for (Codeset codeset : {Codeset::kUtf8, Codeset::kShiftJis, Codeset::kEucJp}) {
    for (int ambiguous : {1, 2}) {
      // Terminals in these codesets draw double-byte characters two cells wide, so the narrow case
      // is tried in UTF-8 only.
      if (codeset != Codeset::kUtf8 && ambiguous == 1) continue;
      SCOPED_TRACE(std::to_string(static_cast<int>(codeset)) + " " + std::to_string(ambiguous));
      std::string text = platform::screen_text(device, codeset);
      // Rows 1 to 24 each end in a newline and the empty row 25 is left out. Empty rows above the
      // last used one must stay, or the rows below would move up. The last newline puts the cursor
      // on row 25, so nothing scrolls.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
      TestTerminal term(80, 25, ambiguous);
      term.feed(decoded(text, codeset));
      EXPECT_EQ(term.scrolls, 0);
      EXPECT_EQ(term.row_text(1), std::string(80, ' '));
      EXPECT_EQ(term.row_text(2), "  ab" + std::string(76, ' '));
      EXPECT_EQ(term.text(1, 5), "┌");
      EXPECT_EQ(term.text(3, 5), "Ｅ");
      EXPECT_EQ(term.text(7, 5), "Ｓ");
      for (int column = 1; column <= 80; ++column) {
        if (device.cell(column, 24).kind == platform::Cell::kTrail) continue;
        ASSERT_EQ(term.text(column, 24), device.cell_utf8(column, 24)) << column << " in " << term.row_text(24);
      }
    }
  }
}

}  // namespace
