/*
 * Checks the terminal model in ConsoleDevice, which turns code page 932 bytes and escape sequences
 * into 80 by 25 cells, a cursor, modes, a bell count and a generation number. The first tests feed
 * fixed inputs and compare the state that results. The later ones feed random bytes and check
 * rules that must hold for any input, then keep two devices side by side, one fed whole writes and
 * one fed single bytes, which must stay equal. A device carries its state from one feed to the
 * next, even inside an unfinished sequence.
 */
#include "platform/console_device.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_tree.h"

using platform::Cell;
using platform::ConsoleDevice;
using test::sjis;

namespace {

// The length is passed along, so zero bytes in random input are fed like the others.
void feed(ConsoleDevice& d, const std::string& bytes) { d.feed(bytes.data(), bytes.size()); }

struct Expect {
  int column, row;
  std::string text;  // UTF-8, one character per cell (a double-byte one covers two)
  // Counted in cells, not characters, so "漢字a" needs 5.
  int width;
};

struct Case {
  const char* name;
  std::string input;
  std::vector<Expect> cells;
  int cursor_column, cursor_row;
};

// In this mode a line feed in row 25 scrolls the screen; without it, one in row 24 already does.
const std::string kBottomOff = "\x1b[>1h";

std::vector<Case> interpreter_cases() {
  // Filling column 80 does not wrap at once: the cursor stays there and the next character moves
  // on first. So T keeps row 1 after a glyph at (80, 24), while XY from (80, 25) scrolls X up to
  // row 24 and puts Y at (1, 25). Some literals are split, as in "\x81" "0", because a C++ hex
  // escape takes in every hex digit that follows.
  return {
      {"double_byte_takes_two_cells", sjis("漢字a"), {{1, 1, "漢字a", 5}}, 6, 1},
      {"backslash_tilde_and_katakana", sjis("\\~ｱｲ"), {{1, 1, "\\~ｱｲ", 4}}, 5, 1},
      {"frame_glyphs", "\x01\x06\x02\x05\x03\x04\x17\x19", {{1, 1, "┌─┐│└┘┤├", 8}}, 9, 1},
      {"wraps_after_column_80", "\x1b[1;79HABC", {{79, 1, "AB", 2}, {1, 2, "C", 1}}, 2, 2},
      {"corner_80_24_stays_bottom_line_off",
       kBottomOff + "\x1b[1;1HT\x1b[24;80H\x04",
       {{1, 1, "T", 1}, {80, 24, "┘", 1}}, 80, 24},
      {"corner_80_24_stays_bottom_line_on", "\x1b[1;1HT\x1b[24;80H\x04",
       {{1, 1, "T", 1}, {80, 24, "┘", 1}}, 80, 24},
      {"new_line_row_25_scrolls_bottom_line_off",
       kBottomOff + "\x1b[1;1HT\x1b[2;1HU\x1b[25;1HB\n",
       {{1, 1, "U", 1}, {1, 24, "B", 1}, {1, 25, " ", 1}}, 1, 25},
      {"new_line_row_24_scrolls_bottom_line_on", "\x1b[1;1HT\x1b[2;1HU\x1b[24;1HB\n",
       {{1, 1, "U", 1}, {1, 23, "B", 1}, {1, 24, " ", 1}}, 1, 24},
      {"character_after_80_25_scrolls", kBottomOff + "\x1b[25;80HXY",
       {{80, 24, "X", 1}, {1, 25, "Y", 1}}, 2, 25},
      {"line_feed_goes_to_column_1", "\x1b[3;10Hab\ncd", {{10, 3, "ab", 2}, {1, 4, "cd", 2}}, 3, 4},
      {"carriage_return", "abc\rX", {{1, 1, "Xbc", 3}}, 2, 1},
      {"clear_homes_the_cursor", "\x1b[5;5Hxyz\x1b[2Jq", {{1, 1, "q", 1}, {5, 5, "   ", 3}}, 2, 1},
      {"position_defaults_and_clamps", "\x1b[;5Ha\x1b[HB\x1b[99;99HC\x1b[0;0HD",
       {{1, 1, "D", 1}, {5, 1, "a", 1}, {80, 25, "C", 1}}, 2, 1},
      {"path_90_bytes_from_column_0_wraps",
       "\x1b[8;0H" + std::string(80, 'p') + std::string(10, 'q'),
       {{1, 8, std::string(80, 'p'), 80}, {1, 9, std::string(10, 'q') + " ", 11}}, 11, 9},
      {"first_half_overwritten_blanks_second", sjis("漢") + "\x1b[1;1HA",
       {{1, 1, "A ", 2}}, 2, 1},
      {"second_half_overwritten_blanks_first", sjis("漢") + "\x1b[1;2HB",
       {{1, 1, " B", 2}}, 3, 1},
      {"double_byte_across_two_others", sjis("漢字") + "\x1b[1;2H" + sjis("山"),
       {{1, 1, " 山 ", 4}}, 4, 1},
      {"lead_byte_in_column_80_wraps_first", "\x1b[1;80H" + sjis("漢"),
       {{80, 1, " ", 1}, {1, 2, "漢", 2}}, 3, 2},
      {"double_byte_ending_in_column_80", "\x1b[1;79H" + sjis("漢") + "x",
       {{79, 1, "漢", 2}, {1, 2, "x", 1}}, 2, 2},
      // Cut off by an escape, a control byte and a byte that is no trail
      // byte; the last lead byte still waits for its trail.
      {"lead_byte_without_trail_blanks_its_cell",
       "QRSTUVW\x1b[1;1H\x81\x1b[31m\x81" "0\x1b[0m\x81\rX\x81",
       {{1, 1, "X 0 UVW", 7}}, 2, 1},
      {"unknown_sequences_and_controls_ignored", "A\x1b[?25lB\x1b[5CC\x1b(BD\x1b[>9hE\x08\x09\x7f" "F",
       {{1, 1, "ABCDEF ", 7}}, 7, 1},
      {"overlong_sequence_dropped", "\x1b[" + std::string(200, '1') + "mA\x1b[" + std::string(200, ';') + "HB",
       {{1, 1, "AB", 2}}, 3, 1},
      {"broken_sequence_shows_the_byte", "\x1b[3" + sjis("漢"), {{1, 1, "漢", 2}}, 3, 1},
  };
}

class Interpreter : public testing::TestWithParam<Case> {};

TEST_P(Interpreter, Cells) {
  const Case& c = GetParam();
  ConsoleDevice d;
  feed(d, c.input);
  for (const Expect& e : c.cells) {
    EXPECT_EQ(d.text(e.column, e.row, e.width), e.text) << "at (" << e.column << ", " << e.row << ")";
  }
  EXPECT_EQ(d.cursor_column(), c.cursor_column);
  EXPECT_EQ(d.cursor_row(), c.cursor_row);
}

INSTANTIATE_TEST_SUITE_P(ConsoleDevice, Interpreter, testing::ValuesIn(interpreter_cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(ConsoleDevice, DoubleByteCellsHoldBothBytes) {
  ConsoleDevice d;
  feed(d, "\x1b[33;41m" + sjis("表") + "\x1b[0m");
  // Both halves store the same byte pair, and kind tells them apart. The text belongs to the lead;
  // the trail gives an empty string, so the character appears once in the row.
  const Cell& lead = d.cell(1, 1);
  const Cell& trail = d.cell(2, 1);
  EXPECT_EQ(lead.kind, Cell::kLead);
  EXPECT_EQ(trail.kind, Cell::kTrail);
  // 表 is 0x95 0x5C: its second byte is a backslash, and stays part of it.
  EXPECT_EQ(lead.byte, 0x95);
  EXPECT_EQ(lead.trail, 0x5C);
  EXPECT_EQ(trail.byte, 0x95);
  EXPECT_EQ(trail.trail, 0x5C);
  EXPECT_EQ(lead.fg, 33);
  EXPECT_EQ(trail.bg, 41);
  EXPECT_EQ(d.cell_utf8(1, 1), "表");
  EXPECT_EQ(d.cell_utf8(2, 1), "");
  EXPECT_EQ(d.row_text(1), "表" + std::string(78, ' '));
}

TEST(ConsoleDevice, ColoursOfEachRun) {
  ConsoleDevice d;
  feed(d, "\x1b[31;42mA\x1b[0mB\x1b[33mC\x1b[mD\x1b[44;1;36mE\x1b[30m\x1b[0;47mF");
  // 0 stands for the default colour. The parameter 1 between E's two colours changes neither, and
  // the 0 in "0;47" drops the black set just before, which leaves F with fg 0 and bg 47.
  struct { int fg, bg; } want[] = {{31, 42}, {0, 0}, {33, 0}, {0, 0}, {36, 44}, {0, 47}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d.cell(i + 1, 1).fg, want[i].fg) << "column " << i + 1;
    EXPECT_EQ(d.cell(i + 1, 1).bg, want[i].bg) << "column " << i + 1;
  }
}

TEST(ConsoleDevice, ClearBlanksEveryCellInDefaultColours) {
  ConsoleDevice d;
  EXPECT_TRUE(d.blank());
  feed(d, "\x1b[44m\x1b[10;10H ");
  EXPECT_FALSE(d.blank());  // a blank in colour is not blank
  // Blue is still in force when the clear arrives, yet the cells must come out in default colours.
  feed(d, "\x1b[2J");
  EXPECT_TRUE(d.blank());
  EXPECT_EQ(d.cursor_column(), 1);
  EXPECT_EQ(d.cursor_row(), 1);
}

TEST(ConsoleDevice, ModesBellAndGeneration) {
  ConsoleDevice d;
  uint64_t g = d.generation();
  auto step = [&](const std::string& bytes) {
    feed(d, bytes);
    // Every step must raise the generation number, even one that changes just a mode. The message
    // leaves out the first byte, so bytes must not be empty.
    EXPECT_GT(d.generation(), g) << bytes.substr(1);
    g = d.generation();
  };
  step("\x1b[>5h");
  EXPECT_TRUE(d.cursor_hidden());
  step("\x1b[>1h");
  EXPECT_TRUE(d.bottom_line_off());
  step("\x1b[>5l");
  EXPECT_FALSE(d.cursor_hidden());
  EXPECT_TRUE(d.bottom_line_off());
  step("\x1b[>1l");
  EXPECT_FALSE(d.bottom_line_off());
  step("a\x07\x07");
  EXPECT_EQ(d.bells(), 2);
  EXPECT_EQ(d.row_text(1).substr(0, 2), "a ");  // the bell takes no cell
  step("b");
}

TEST(ConsoleDevice, BytesWithoutCharacterStillCoverTheirCells) {
  ConsoleDevice d;
  feed(d, "\x80\xa0\xfd\x85\x40z");
  // 0x80, 0xA0 and 0xFD take one cell each and show as ?. 0x85 0x40 is a pair without a character:
  // it takes two cells and shows as a full-width ？, so z lands in column 6.
  EXPECT_EQ(d.text(1, 1, 6), "???？z");
}

// Every cell is a single one or a whole double-byte pair.
void expect_consistent(const ConsoleDevice& d, uint32_t seed) {
  // A failed ASSERT in a helper returns from the helper alone, so the caller has to test
  // HasFatalFailure afterwards.
  ASSERT_GE(d.cursor_column(), 1);
  ASSERT_LE(d.cursor_column(), ConsoleDevice::kColumns);
  ASSERT_GE(d.cursor_row(), 1);
  ASSERT_LE(d.cursor_row(), ConsoleDevice::kRows);
  for (int r = 1; r <= ConsoleDevice::kRows; ++r) {
    for (int c = 1; c <= ConsoleDevice::kColumns; ++c) {
      const Cell& x = d.cell(c, r);
      if (x.kind == Cell::kLead) {
        // A lead in column 80 would have no room for its trail, so this is ruled out before column
        // c + 1 is read.
        ASSERT_LT(c, ConsoleDevice::kColumns) << "seed " << seed;
        const Cell& t = d.cell(c + 1, r);
        ASSERT_EQ(t.kind, Cell::kTrail) << "seed " << seed;
        ASSERT_EQ(t.byte, x.byte);
        ASSERT_EQ(t.trail, x.trail);
        ASSERT_FALSE(d.cell_utf8(c, r).empty());
      } else if (x.kind == Cell::kTrail) {
        ASSERT_GT(c, 1) << "seed " << seed;
        ASSERT_EQ(d.cell(c - 1, r).kind, Cell::kLead) << "seed " << seed;
      } else {
        ASSERT_EQ(x.kind, Cell::kSingle) << "seed " << seed;
        ASSERT_FALSE(d.cell_utf8(c, r).empty()) << "seed " << seed;
      }
    }
  }
}

// Random bytes, weighted towards what the interpreter treats specially.
std::string random_bytes(std::mt19937& rng, size_t n) {
  static const std::string kSpecial = "\x1b\x1b[[;;>0123456789HJmhl\n\r\x07\x01\x05\x17\x19\x81\x9f\xe0\xfc\x5c";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // About half the bytes come from kSpecial, so that sequences, line ends and double-byte
    // characters form often; the rest span all 256 values, zero included. The same seed gives the
    // same bytes, so a failing seed can be replayed.
    if (rng() % 2) {
      out += kSpecial[rng() % kSpecial.size()];
    } else {
      out += static_cast<char>(rng() % 256);
    }
  }
  return out;
}

TEST(ConsoleDevice, RandomBytesNeverBreakTheModel) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    ConsoleDevice d;
    for (int chunk = 0; chunk < 50; ++chunk) {
      feed(d, random_bytes(rng, 1 + rng() % 4000));
      expect_consistent(d, seed);
      if (HasFatalFailure()) return;
    }
    // Whatever state the garbage left, a clear and one character are obeyed.
    feed(d, "\x1b[2JZ");
    EXPECT_EQ(d.row_text(1), "Z" + std::string(79, ' ')) << "seed " << seed;
    EXPECT_EQ(d.cursor_column(), 2) << "seed " << seed;
  }
}

void expect_same_state(const ConsoleDevice& a, const ConsoleDevice& b, const std::string& after) {
  // The colour in force and an unfinished sequence are not compared here; a difference in them
  // shows in the cells that later steps write.
  for (int r = 1; r <= ConsoleDevice::kRows; ++r) {
    for (int c = 1; c <= ConsoleDevice::kColumns; ++c) {
      ASSERT_EQ(a.cell(c, r), b.cell(c, r)) << "cell " << c << "," << r << " after " << after;
    }
  }
  ASSERT_EQ(a.cursor_column(), b.cursor_column()) << after;
  ASSERT_EQ(a.cursor_row(), b.cursor_row()) << after;
  // The count must match exactly, so a write applied from memory has to advance it as far as its
  // single bytes would.
  ASSERT_EQ(a.generation(), b.generation()) << after;
  ASSERT_EQ(a.bells(), b.bells()) << after;
}

// Writes that come again are applied from memory: whatever stood in their
// cells before (halves of double-byte characters, other colours), the cells,
// cursor and generation end as if every byte had been interpreted.
TEST(ConsoleDevice, RepeatedWritesLeaveWhatTheirBytesDo) {
  // The entries are placed to collide. The marks cover columns 38-39 and 42-43, so with 漢字 written
  // from column 39, 漢 takes the right half of the first mark, 字 the left half of the second and
  // 'a' its right half.
  const std::vector<std::string> pool = {
      "\x1b[2;38H\x1b[31m" + sjis("●") + "\x1b[0m\x1b[2;42H\x1b[31m" + sjis("●") + "\x1b[0m",
      "\x1b[2;38H\x1b[33m" + sjis("●") + "\x1b[0m\x1b[2;42H\x1b[32m" + sjis("○") + "\x1b[0m",
      "\x1b[2;39H" + sjis("漢字") + "ab",                  // across the marks' halves
      "\x1b[2;37Hxyz\x1b[2;43Hq",                          // single cells into both marks
      "\x1b[22;5H\x1b[44m" + std::string(34, 'm') + "\x1b[0m",
      "\x1b[22;20H" + sjis("表示") + "\x1b[22;21Hs",      // a write that breaks its own character
      "\x1b[3;79H" + sjis("漢") + "w",                      // wraps: never remembered
      "\x1b[1;80Hz\x1b[1;1H",                              // the last column, then a move
      "\x1b[25;1Hline\n",                                   // scrolls
      "\x1b[4;4H\x1b[31mred stays",                         // leaves a colour in force
      "\x1b[31m\x1b[5;5Hcolour first\x1b[0m",
      "\x1b[6;6H\x07" "bell\x1b[0m",
      "\x1b[2;38H\x1b[2J",
      "plain text then \x1b[7;7H",
      "\x1b[8;8H" + sjis("漢"),
      "\x1b[8;8H\x81",                                      // ends on a lead byte
      "\x1b[>5h\x1b[9;9Hmode",
  };
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    ConsoleDevice whole;
    ConsoleDevice bytewise;
    for (int step = 0; step < 400; ++step) {
      // Seven writes in eight come from these 17 entries, so over 400 steps each returns about
      // twenty times. The others are 1 to 40 random bytes that disturb the state in between.
      std::string w = rng() % 8 ? pool[rng() % pool.size()] : random_bytes(rng, 1 + rng() % 40);
      feed(whole, w);
      for (char c : w) bytewise.feed(&c, 1);
      expect_same_state(whole, bytewise, "seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
