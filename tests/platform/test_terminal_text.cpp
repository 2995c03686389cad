// Character sets and colours of the terminal: which locales can show the
// screen, what host names become, and which colours each kind of terminal
// is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_colours.h"
#include "platform/terminal_text.h"
#include "support/temp_tree.h"

namespace {

using platform::Codeset;
using platform::ColourMode;
using platform::ConsoleDevice;
using platform::Glyph;

// A name maps to a codeset under several spellings, so "utf8" and "UTF-8" give the same answer. An
// empty result means that the locale cannot show the screen, which takes in plain ASCII, Latin-1,
// Korean EUC and an empty name.
TEST(ScreenCodeset, LocalesThatCanShowTheScreen) {
  struct Case {
    const char* name;
    std::optional<Codeset> codeset;
  };
  const Case cases[] = {
      {"UTF-8", Codeset::kUtf8},         {"utf8", Codeset::kUtf8},
      {"SHIFT_JIS", Codeset::kShiftJis}, {"SJIS", Codeset::kShiftJis},
      {"CP932", Codeset::kShiftJis},     {"WINDOWS-31J", Codeset::kShiftJis},
      {"EUC-JP", Codeset::kEucJp},       {"eucJP", Codeset::kEucJp},
      {"EUC-JP-MS", Codeset::kEucJp},    {"ANSI_X3.4-1968", std::nullopt},
      {"ISO-8859-1", std::nullopt},      {"EUC-KR", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::screen_codeset(c.name), c.codeset) << c.name;
}

// The setting is looked at first, then colorterm, then term. "terminal" wins over a truecolor
// terminal, while a null or empty setting leaves the choice to the other two. An unknown colorterm
// such as "yes" is passed over, so "screen" ends at eight colours.
TEST(ColourMode, FromTheSettingAndTheTerminal) {
  struct Case {
    const char* futago_colours;
    const char* colorterm;
    const char* term;
    // Empty when the setting is not a recognised one. Case counts there: "Terminal" is refused,
    // although colorterm is accepted as "TrueColor".
    std::optional<ColourMode> mode;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, ColourMode::kEight},
      {nullptr, nullptr, "xterm", ColourMode::kEight},
      {nullptr, nullptr, "linux", ColourMode::kEight},
      {nullptr, nullptr, "xterm-256color", ColourMode::kPalette256},
      {nullptr, nullptr, "tmux-256color", ColourMode::kPalette256},
      {nullptr, "truecolor", "xterm", ColourMode::kTrueColour},
      {nullptr, "24bit", "xterm-256color", ColourMode::kTrueColour},
      {nullptr, "TrueColor", nullptr, ColourMode::kTrueColour},
      {nullptr, "yes", "screen", ColourMode::kEight},
      {"", "truecolor", nullptr, ColourMode::kTrueColour},
      {"terminal", "truecolor", "xterm-256color", ColourMode::kTerminal},
      {"Terminal", nullptr, nullptr, std::nullopt},
      {"dos", nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // Null pointers are printed as "-", because streaming a null const char* is undefined.
    EXPECT_EQ(platform::colour_mode(c.futago_colours, c.colorterm, c.term), c.mode)
        << (c.futago_colours ? c.futago_colours : "-") << " " << (c.colorterm ? c.colorterm : "-") << " "
        << (c.term ? c.term : "-");
  }
}

// Cube entries are 16 + 36r + 6g + b over the levels 0, 95, 135, 175, 215 and 255; greys are 232 +
// i at level 8 + 10i. So 0x5F87AF is 16 + 36 + 12 + 3 = 67, and 0xAAAAAA (170) takes grey 248 at
// 168 rather than the cube's 175. Black gives 16, not 0, since users can redefine the first
// sixteen.
TEST(Nearest256, TheCubeAndTheGreyRampNeverTheTerminalsOwnSixteen) {
  struct Case {
    uint32_t rgb;
    int index;
  };
  const Case cases[] = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0x5F87AF, 67},  {0x080808, 232},
      {0xEEEEEE, 255}, {0xAAAAAA, 248}, {0xAA5500, 130}, {0x0000AA, 19},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::nearest_256(c.rgb), c.index) << std::hex << c.rgb;
}

// Each byte of a malformed sequence gets its own replacement, so the two overlong forms, of two
// and three bytes, give five. A well-formed C1 control is one character and gives one.
TEST(PrintableUtf8, ControlsAndBadBytesBecomeTheReplacementCharacter) {
  const std::string r = "\uFFFD";
  struct Case {
    std::string host;
    std::string printable;
  };
  // The nul case passes its length, since a plain literal would end at the nul. In the last case
  // 0x5c survives as a backslash: a bad lead byte does not swallow the ASCII after it.
  const Case cases[] = {
      {"plain/写真 ｶﾅ é 🙂", "plain/写真 ｶﾅ é 🙂"},
      {"esc\x1b]0;x\x07", "esc" + r + "]0;x" + r},
      {"st\x1b\\", "st" + r + "\\"},
      {std::string("nul\0x", 5), "nul" + r + "x"},
      {"tab\tnl\ncr\r\x7f", "tab" + r + "nl" + r + "cr" + r + r},
      {"c1\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "c1" + r + r + r + "\u00a0"},
      {"lone\x80\xbf", "lone" + r + r},
      {"overlong\xc0\xaf\xe0\x80\xaf", "overlong" + r + r + r + r + r},
      {"surrogate\xed\xa0\x80", "surrogate" + r + r + r},
      {"beyond\xf4\x90\x80\x80", "beyond" + r + r + r + r},
      {"cut\xe5\x86", "cut" + r + r},
      {"sjis\x95\x5c", "sjis" + r + "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::printable_utf8(c.host), c.printable) << c.printable;
}

// Turns the glyphs into pairs, which EXPECT_EQ can compare and print; line_drawing is left out.
std::vector<std::pair<std::string, int>> glyphs(std::string_view host, Codeset codeset) {
  std::vector<std::pair<std::string, int>> out;
  for (const Glyph& g : platform::host_glyphs(host, codeset)) out.emplace_back(g.bytes, g.cells);
  return out;
}

TEST(HostGlyphs, OneCellOrTwoInEachCodeset) {
  using G = std::vector<std::pair<std::string, int>>;
  // The last two characters are é and the BEL control. Shift-JIS has no é, so both become "?"
  // there.
  const std::string text = "a写ｶ\u00e9\x07";
  EXPECT_EQ(glyphs(text, Codeset::kShiftJis),
            (G{{"a", 1}, {test::sjis("写"), 2}, {"\xb6", 1}, {"?", 1}, {"?", 1}}));
  // EUC-JP has é, from its supplementary kanji set, two cells wide.
  EXPECT_EQ(glyphs(text, Codeset::kEucJp),
            (G{{"a", 1}, {"\xbc\xcc", 2}, {"\x8e\xb6", 1}, {"\x8f\xab\xb1", 2}, {"?", 1}}));
  // The wave dash, as names made on Windows or elsewhere carry it, and a
  // circled digit.
  for (const char* dash : {"\uff5e", "\u301c"}) {
    EXPECT_EQ(glyphs(dash, Codeset::kShiftJis), (G{{"\x81\x60", 2}}));
    EXPECT_EQ(glyphs(dash, Codeset::kEucJp), (G{{"\xa1\xc1", 2}}));
  }
  // The same character sits at row 13, cell 1 in both sets; EUC-JP adds 0xA0 to each, giving 0xAD
  // 0xA1.
  EXPECT_EQ(glyphs("\u2460", Codeset::kShiftJis), (G{{"\x87\x40", 2}}));
  EXPECT_EQ(glyphs("\u2460", Codeset::kEucJp), (G{{"\xad\xa1", 2}}));
}

TEST(CellGlyph, FrameGlyphsFromTheLineDrawingSetOutsideUtf8) {
  ConsoleDevice console;
  // Columns 1 to 8 hold the frame bytes, 9 the one-cell ｶ, 10 and 11 the two halves of 表, and 12
  // the stray 0x80.
  std::string bytes = "\x01\x06\x19\x17\x05\x02\x03\x04" + test::sjis("ｶ表") + "\x80";
  console.feed(bytes.data(), bytes.size());
  struct Want {
    std::string utf8, shift_jis, euc_jp;
    // Holds for the two Japanese codesets only. When set, the letter stands for a frame piece, as
    // "q" does for ─; shown without the flag it would be a plain letter.
    bool line_drawing;
  };
  const Want want[] = {
      {"┌", "l", "l", true}, {"─", "q", "q", true}, {"├", "t", "t", true}, {"┤", "u", "u", true},
      {"│", "x", "x", true}, {"┐", "k", "k", true}, {"└", "m", "m", true}, {"┘", "j", "j", true},
      {"ｶ", "\xb6", "\x8e\xb6", false}, {"表", test::sjis("表"), "\xc9\xbd", false},
  };
  // Stops at column 10, the first half of 表; the two columns after it are checked below.
  for (int k = 0; k < 10; ++k) {
    int column = k + 1;
    Glyph u = platform::cell_glyph(console, column, 1, Codeset::kUtf8);
    Glyph s = platform::cell_glyph(console, column, 1, Codeset::kShiftJis);
    Glyph e = platform::cell_glyph(console, column, 1, Codeset::kEucJp);
    EXPECT_EQ(u.bytes, want[k].utf8) << k;
    // UTF-8 has the frame characters themselves and needs no switch of character set.
    EXPECT_FALSE(u.line_drawing);
    EXPECT_EQ(s.bytes, want[k].shift_jis) << k;
    EXPECT_EQ(e.bytes, want[k].euc_jp) << k;
    EXPECT_EQ(s.line_drawing, want[k].line_drawing) << k;
    EXPECT_EQ(e.line_drawing, want[k].line_drawing) << k;
  }
  // The second cell of 表 sends nothing; a byte that is no character, "?".
  EXPECT_EQ(platform::cell_glyph(console, 11, 1, Codeset::kShiftJis).cells, 0);
  EXPECT_EQ(platform::cell_glyph(console, 12, 1, Codeset::kShiftJis).bytes, "?");
  EXPECT_EQ(platform::cell_glyph(console, 12, 1, Codeset::kEucJp).bytes, "?");
}

}  // namespace
