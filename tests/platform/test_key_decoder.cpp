#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Key = std::pair<int, int>;  // scan code, character
using Keys = std::vector<Key>;

constexpr int kE0 = 0xE0;
const Key kEscape{1, 27};
const Key kQ{16, 'q'};

std::string csi(std::string_view rest) { return "\x1b[" + std::string(rest); }
std::string ss3(std::string_view rest) { return "\x1bO" + std::string(rest); }
std::string esc(std::string_view rest) { return "\x1b" + std::string(rest); }

void feed(KeyDecoder& decoder, std::string_view bytes) {
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

Keys drain(KeyDecoder& decoder) {
  Keys keys;
  Keystroke key;
  while (decoder.next(key)) keys.emplace_back(key.scan, key.ch);
  return keys;
}

Keys decode(std::string_view bytes) {
  KeyDecoder decoder;
  feed(decoder, bytes);
  decoder.timeout();
  return drain(decoder);
}

struct SequenceCase {
  std::string bytes;
  Key key;
};

// Every key sequence a terminal sends for the keys futago knows.
const std::vector<SequenceCase> kSequences = {
    // Arrows: CSI, SS3, xterm modifiers, rxvt Shift (CSI a-d) and Ctrl (SS3 a-d).
    {csi("A"), {72, kE0}}, {csi("B"), {80, kE0}}, {csi("C"), {77, kE0}}, {csi("D"), {75, kE0}},
    {ss3("A"), {72, kE0}}, {ss3("B"), {80, kE0}}, {ss3("C"), {77, kE0}}, {ss3("D"), {75, kE0}},
    {csi("1;5A"), {141, kE0}}, {csi("1;5B"), {145, kE0}},
    {csi("1;5C"), {116, kE0}}, {csi("1;5D"), {115, kE0}},
    {csi("1;2A"), {72, kE0}}, {csi("1;2B"), {80, kE0}},
    {csi("1;2C"), {77, kE0}}, {csi("1;2D"), {75, kE0}},
    {csi("1;3A"), {152, 0}}, {csi("1;3D"), {155, 0}},
    {csi("a"), {72, kE0}}, {csi("d"), {75, kE0}},
    {ss3("a"), {141, kE0}}, {ss3("b"), {145, kE0}}, {ss3("c"), {116, kE0}}, {ss3("d"), {115, kE0}},
    // Home, End, Insert, Delete, Page Up, Page Down.
    {csi("H"), {71, kE0}}, {csi("F"), {79, kE0}}, {ss3("H"), {71, kE0}}, {ss3("F"), {79, kE0}},
    {csi("1~"), {71, kE0}}, {csi("7~"), {71, kE0}}, {csi("4~"), {79, kE0}}, {csi("8~"), {79, kE0}},
    {csi("2~"), {82, kE0}}, {csi("3~"), {83, kE0}}, {csi("5~"), {73, kE0}}, {csi("6~"), {81, kE0}},
    {csi("1;2H"), {71, kE0}}, {csi("1;5H"), {119, kE0}}, {csi("1;5F"), {117, kE0}},
    {csi("1;5~"), {119, kE0}}, {csi("4;2~"), {79, kE0}}, {csi("3;2~"), {83, kE0}},
    {csi("5;5~"), {132, kE0}}, {csi("6;5~"), {118, kE0}}, {csi("2;5~"), {146, kE0}},
    {csi("3;5~"), {147, kE0}}, {csi("2;3~"), {162, 0}}, {csi("6;7~"), {161, 0}},
    {csi("7$"), {71, kE0}}, {csi("8$"), {79, kE0}}, {csi("2$"), {82, kE0}},
    {csi("7^"), {119, kE0}}, {csi("8^"), {117, kE0}}, {csi("3^"), {147, kE0}},
    {csi("5^"), {132, kE0}}, {csi("6@"), {118, kE0}},
    // Function keys: SS3, VT, Linux console, xterm modifiers, rxvt modifiers.
    {ss3("P"), {59, 0}}, {ss3("Q"), {60, 0}}, {ss3("R"), {61, 0}}, {ss3("S"), {62, 0}},
    {csi("11~"), {59, 0}}, {csi("12~"), {60, 0}}, {csi("13~"), {61, 0}}, {csi("14~"), {62, 0}},
    {csi("15~"), {63, 0}}, {csi("17~"), {64, 0}}, {csi("18~"), {65, 0}}, {csi("19~"), {66, 0}},
    {csi("20~"), {67, 0}}, {csi("21~"), {68, 0}}, {csi("23~"), {133, 0}}, {csi("24~"), {134, 0}},
    {csi("[A"), {59, 0}}, {csi("[B"), {60, 0}}, {csi("[C"), {61, 0}}, {csi("[D"), {62, 0}},
    {csi("[E"), {63, 0}},
    {csi("1;2P"), {84, 0}}, {csi("1;5Q"), {95, 0}}, {csi("1;3S"), {107, 0}},
    {csi("17;2~"), {89, 0}}, {csi("18;5~"), {100, 0}}, {csi("21;3~"), {113, 0}},
    {csi("23;2~"), {135, 0}}, {csi("24;5~"), {138, 0}}, {csi("24;3~"), {140, 0}},
    {csi("17$"), {89, 0}}, {csi("18^"), {100, 0}},
    // Shift+Tab.
    {csi("Z"), {15, 0}},
    // 8-bit CSI and SS3, raw and UTF-8 encoded.
    {"\x9b" "A", {72, kE0}}, {"\x8f" "P", {59, 0}}, {"\xc2\x9b" "1;5C", {116, kE0}},
    {"\xc2\x8f" "d", {115, kE0}},
};

TEST(KeyDecoder, DecodesEverySequenceWholeAndByteByByte) {
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(c.bytes.substr(1));
    KeyDecoder whole;
    feed(whole, c.bytes);
    EXPECT_FALSE(whole.pending());
    EXPECT_EQ(drain(whole), Keys{c.key});

    KeyDecoder split;
    for (size_t i = 0; i + 1 < c.bytes.size(); ++i) {
      feed(split, c.bytes.substr(i, 1));
      EXPECT_TRUE(split.pending()) << "after byte " << i;
      EXPECT_TRUE(drain(split).empty()) << "after byte " << i;
    }
    feed(split, c.bytes.substr(c.bytes.size() - 1));
    EXPECT_FALSE(split.pending());
    EXPECT_EQ(drain(split), Keys{c.key});
  }
}

// Each xterm modifier (2 Shift ... 8 Shift+Alt+Ctrl) on one key of each kind:
// Alt wins over Ctrl, Ctrl over Shift.
TEST(KeyDecoder, XtermModifiersFollowTheBiosPrecedence) {
  struct Row {
    std::string prefix, suffix;
    std::vector<Key> by_modifier;  // modifiers 2 to 8
  };
  const std::vector<Row> rows = {
      {csi("1;"), "A",
       {{72, kE0}, {152, 0}, {152, 0}, {141, kE0}, {141, kE0}, {152, 0}, {152, 0}}},
      {csi("5;"), "~",
       {{73, kE0}, {153, 0}, {153, 0}, {132, kE0}, {132, kE0}, {153, 0}, {153, 0}}},
      {csi("1;"), "R", {{86, 0}, {106, 0}, {106, 0}, {96, 0}, {96, 0}, {106, 0}, {106, 0}}},
      {csi("17;"), "~", {{89, 0}, {109, 0}, {109, 0}, {99, 0}, {99, 0}, {109, 0}, {109, 0}}},
  };
  for (const Row& row : rows) {
    for (int mod = 2; mod <= 8; ++mod) {
      std::string bytes = row.prefix + std::to_string(mod) + row.suffix;
      EXPECT_EQ(decode(bytes), Keys{row.by_modifier[mod - 2]}) << bytes.substr(1);
    }
  }
}

TEST(KeyDecoder, PrintableAsciiGivesThePcScanCodeWithTheCharacter) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  const int letter_scans[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (size_t i = 0; i < letters.size(); ++i) {
    char lower = letters[i], upper = static_cast<char>(lower - 'a' + 'A');
    EXPECT_EQ(decode(std::string(1, lower)), (Keys{{letter_scans[i], lower}}));
    EXPECT_EQ(decode(std::string(1, upper)), (Keys{{letter_scans[i], upper}}));
  }
  // Each key's plain and shifted characters.
  const std::vector<std::pair<std::string, int>> symbols = {
      {"1!", 2},  {"2@", 3},   {"3#", 4},  {"4$", 5},  {"5%", 6},  {"6^", 7},  {"7&", 8},
      {"8*", 9},  {"9(", 10},  {"0)", 11}, {"-_", 12}, {"=+", 13}, {"[{", 26}, {"]}", 27},
      {";:", 39}, {"'\"", 40}, {"`~", 41}, {"\\|", 43}, {",<", 51}, {".>", 52}, {"/?", 53},
      {" ", 57},
  };
  for (const auto& [chars, scan] : symbols) {
    for (char c : chars) EXPECT_EQ(decode(std::string(1, c)), (Keys{{scan, c}})) << c;
  }
  // Nothing printable is left out.
  for (int c = 0x20; c <= 0x7E; ++c) {
    Keys keys = decode(std::string(1, static_cast<char>(c)));
    ASSERT_EQ(keys.size(), 1u) << c;
    EXPECT_NE(keys[0].first, 0) << c;
    EXPECT_EQ(keys[0].second, c);
  }
}

TEST(KeyDecoder, ControlBytes) {
  for (int c = 1; c <= 26; ++c) {
    if (c == 8 || c == 9 || c == 10 || c == 13) continue;
    Keys letter = decode(std::string(1, static_cast<char>('a' + c - 1)));
    EXPECT_EQ(decode(std::string(1, static_cast<char>(c))), (Keys{{letter[0].first, c}})) << c;
  }
  const std::vector<std::pair<std::string, Key>> cases = {
      {"\r", {28, 13}}, {"\n", {28, 13}}, {"\t", {15, 9}},
      {"\x7f", {14, 8}}, {"\b", {14, 8}},
  };
  for (const auto& [bytes, key] : cases) EXPECT_EQ(decode(bytes), Keys{key}) << int(bytes[0]);
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder decoder;
  feed(decoder, "\x1b");
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(drain(decoder).empty());
  decoder.timeout();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(drain(decoder), Keys{kEscape});

  decoder.timeout();  // nothing pending: nothing happens
  EXPECT_TRUE(drain(decoder).empty());

  // A byte arriving before the timeout makes it Alt with that key.
  feed(decoder, "\x1b");
  feed(decoder, "q");
  EXPECT_EQ(drain(decoder), (Keys{{16, 0}}));
}

TEST(KeyDecoder, EscapeThenAKeyIsAlt) {
  const std::vector<std::pair<std::string, Keys>> cases = {
      {esc("g"), {{34, 0}}},
      {esc("G"), {{34, 0}}},
      {esc("1"), {{2, 0}}},
      {esc("\r"), {{28, 0}}},
      {esc("\x01"), {{30, 0}}},
      {esc("\x1b"), {kEscape, kEscape}},
      {esc("\x1bx"), {kEscape, {45, 0}}},
      {esc("\x1b[A"), {kEscape, {72, kE0}}},
  };
  for (const auto& [bytes, keys] : cases) EXPECT_EQ(decode(bytes), keys) << bytes.substr(1);
}

// A sequence cut short waits for its end however late it comes: the
// escape time decides nothing for it, and no byte of it becomes a key.
TEST(KeyDecoder, PartialSequenceOutlastsTheTimeout) {
  const std::vector<std::pair<std::vector<std::string>, Keys>> cases = {
      {{csi("1;5"), "A"}, {{141, kE0}}},             // Ctrl+Up
      {{csi("?2004;"), "2$y" "q"}, {kQ}},            // a mode report
      {{"\x9b" "?2004;2$", "y" "q"}, {kQ}},          // ... in its 8-bit form
      {{"\xc2\x9b", "?1;2$y" "q"}, {kQ}},
      {{"\x8f", "A"}, {{72, kE0}}},
      {{esc("["), "A"}, {{72, kE0}}},
      {{esc("O"), "y" "q"}, {kQ}},
  };
  for (const auto& [reads, keys] : cases) {
    SCOPED_TRACE(reads[0]);
    KeyDecoder decoder;
    feed(decoder, reads[0]);
    EXPECT_TRUE(decoder.pending());
    EXPECT_FALSE(decoder.timeout_pending());
    decoder.timeout();
    EXPECT_TRUE(drain(decoder).empty());
    feed(decoder, reads[1]);
    EXPECT_EQ(drain(decoder), keys);
  }
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWithoutEatingTheNextKeys) {
  const std::vector<std::pair<std::string, Keys>> cases = {
      {csi("99~") + "a", {{30, 'a'}}},
      {csi("?1;2c") + "x", {{45, 'x'}}},    // a terminal's reply
      {csi("1;5X") + "y", {{21, 'y'}}},
      {csi("1;9A") + "z", {{44, 'z'}}},     // Meta is not a PC modifier
      {csi("<0;10;5M") + "q", {{16, 'q'}}},  // a mouse report
      {csi("M Ay") + "q", {{16, 'q'}}},       // ... in the classic encoding
      {csi("M#"), {}},                        // ... cut short
      {csi("I") + csi("O"), {}},            // focus in and out
      {ss3("x") + "q", {{16, 'q'}}},
      {csi("1\r"), {{28, 13}}},             // cut short by a control byte
      {csi("12") + csi("B"), {{80, kE0}}},  // ... or by the next sequence
      {esc("[\r"), {{28, 13}}},             // ... right after its introducer
      {"\x9b\r", {{28, 13}}},
      {csi("") + std::string(100, ';') + "yq", {kQ}},  // longer than any bound
      {std::string("\0a", 2), {{30, 'a'}}},
  };
  for (const auto& [bytes, keys] : cases) EXPECT_EQ(decode(bytes), keys) << bytes.substr(1);

  KeyDecoder mouse;  // a mouse report split over two reads
  feed(mouse, csi("M "));
  feed(mouse, "Ay" "q");
  EXPECT_EQ(drain(mouse), (Keys{{16, 'q'}}));
}

TEST(KeyDecoder, NonAsciiInputIsDroppedWhole) {
  const std::vector<std::pair<std::string, Keys>> cases = {
      {"\xc3\xa9" "b", {{48, 'b'}}},              // é
      {"\xe3\x81\x82" "b", {{48, 'b'}}},          // あ
      {"\xf0\x9f\x98\x80" "b", {{48, 'b'}}},      // an emoji
      {"\x80\xbf" "b", {{48, 'b'}}},              // stray continuation bytes
      {"\xe3" "b", {{48, 'b'}}},                  // a lead byte without its tail
      {esc("\xc3\xa9") + "b", {{48, 'b'}}},       // Alt with a non-ASCII key
  };
  for (const auto& [bytes, keys] : cases) EXPECT_EQ(decode(bytes), keys) << bytes;

  // One character split over two reads: its continuation bytes are no C1
  // controls, even where they are those that begin a string (そ ends 0x9D).
  for (std::string tail : {"\x82", "\x9d", "\x90"}) {
    KeyDecoder decoder;
    feed(decoder, "\xe3\x81");
    EXPECT_TRUE(decoder.pending());
    feed(decoder, tail + "b");
    EXPECT_EQ(drain(decoder), (Keys{{48, 'b'}})) << int(uint8_t(tail[0]));
  }
}

Keys decode_bytewise(std::string_view bytes) {
  KeyDecoder decoder;
  for (char c : bytes) feed(decoder, std::string_view(&c, 1));
  decoder.timeout();
  return drain(decoder);
}

// Terminal replies (OSC, DCS, APC, PM, SOS, 7-bit and 8-bit) are dropped
// whole, whatever they hold, and the key after them is read: whole and
// byte by byte alike.
TEST(KeyDecoder, TerminalStringsNeverBecomeKeys) {
  const std::vector<std::pair<std::string, Keys>> cases = {
      {esc("]0;y\a") + "q", {kQ}},                       // a title, ended by BEL
      {esc("P1+r6a") + esc("\\") + "q", {kQ}},           // an XTGETTCAP answer, ended by ST
      {esc("_ya") + esc("\\") + "q", {kQ}},              // APC
      {esc("^ya") + esc("\\") + "q", {kQ}},              // PM
      {esc("Xya") + esc("\\") + "q", {kQ}},              // SOS
      {esc("]11;rgb:ffff/ffff/ffff") + esc("\\") + "q", {kQ}},  // a colour report
      {esc("]\a") + "q", {kQ}},                           // empty
      {"\x9d" "0;y\a" "q", {kQ}},                         // 8-bit OSC, raw
      {"\x90" "1+r6a\x9c" "q", {kQ}},                     // 8-bit DCS and ST
      {"\x9e" "ya\x9c" "q", {kQ}},
      {"\x9f" "ya\x9c" "q", {kQ}},
      {"\x98" "ya\x9c" "q", {kQ}},
      {"\xc2\x9d" "0;y\xc2\x9c" "q", {kQ}},              // 8-bit forms as UTF-8
      {"\xc2\x90" "1+r6a\a" "q", {kQ}},
      {esc("]2;\xe3\x81\x9cy\xe3\x81\x82\a") + "q", {kQ}},  // UTF-8 text: its 0x9C is no ST
      {esc("]0;y") + "\x18" "q", {kQ}},                    // CAN and SUB cancel a string
      {esc("]0;y") + "\x1a" "q", {kQ}},
      {esc("]0;y") + csi("A") + "q", {{72, kE0}, kQ}},    // an ESC ends it and begins a key
      {esc("]0;y") + esc("\x1b"), {kEscape}},              // ... the second ESC, that is
      {esc("]52;c;") + std::string(5000, 'y') + "\a" "q", {kQ}},  // longer than any bound
      {esc("Pa\r\n\ty") + "\x1b\\" + "q", {kQ}},           // control bytes inside
  };
  for (const auto& [bytes, keys] : cases) {
    SCOPED_TRACE(bytes.substr(0, 40));
    EXPECT_EQ(decode(bytes), keys);
    EXPECT_EQ(decode_bytewise(bytes), keys);
  }
}

TEST(KeyDecoder, TerminalStringHoldsNothingAndOutlastsTheTimeoutAndAFlush) {
  KeyDecoder decoder;
  feed(decoder, esc("]0;"));
  for (int i = 0; i < 1000; ++i) {
    feed(decoder, "yay");
    ASSERT_FALSE(decoder.pending());  // nothing held, nothing to time out
  }
  decoder.timeout();  // a reply may arrive in pieces, however far apart
  decoder.clear();    // and the rest of it after a flush
  feed(decoder, "y\a" "q");
  EXPECT_EQ(drain(decoder), Keys{kQ});

  // A string whose end is lost: Esc alone ends it, and is no key itself.
  feed(decoder, esc("Pyy"));
  feed(decoder, "\x1b");
  EXPECT_TRUE(decoder.pending());
  decoder.timeout();
  EXPECT_TRUE(drain(decoder).empty());
  feed(decoder, "q");
  EXPECT_EQ(drain(decoder), Keys{kQ});
}

// Byte by byte, the escape time passing after every byte: the reply split
// in every place, however late its bytes come.
Keys decode_with_pauses(std::string_view bytes) {
  KeyDecoder decoder;
  for (char c : bytes) {
    feed(decoder, std::string_view(&c, 1));
    decoder.timeout();
  }
  return drain(decoder);
}

// The characters typed (a lone ESC taken for Esc, an arrow key, a function
// key: none).
std::string characters(const Keys& keys) {
  std::string out;
  for (const auto& [scan, ch] : keys) {
    if (ch >= 0x20 && ch < 0x7F) out += static_cast<char>(ch);
  }
  return out;
}

// What a terminal sends by itself (reports in their 7-bit, 8-bit and UTF-8
// encoded C1 forms, pastes) never types a character, however it is split
// and however late its bytes come; the key after it is read.
TEST(KeyDecoder, WhatATerminalSendsByItselfTypesNothing) {
  const std::vector<std::pair<std::string, Keys>> cases = {
      {"\x9b" "?2004;2$y", {}},                     // a mode report
      {"\xc2\x9b" "?1;2$y", {}},
      {csi("?2004;2$y"), {}},
      {"\x9b" "12;40R" "\x9b" ">0;10;1c", {}},      // a position report, device attributes
      {"\x9b" "A", {{72, kE0}}},                    // an 8-bit cursor key is that key
      {"\x8f" "A", {{72, kE0}}},
      {"\x8f" "y", {}},
      {"\x9b" + std::string(40, '1') + "$y", {}},   // longer than any bound
      {esc("]11;rgb:aaaa/bbbb/cccc") + esc("\\"), {}},
      {esc("P1+r6a") + esc("\\"), {}},
      {csi("200~") + "y" + csi("201~"), {}},         // pastes
      {csi("200~") + "yes please\r\x1b\x1bx" + csi("20") + csi("201~"), {}},
      {csi("200~") + std::string(5000, 'y') + csi("201~"), {}},
      {"\x9b" "200~yes\x9b" "201~", {}},
      {"\xc2\x9b" "200~yes\xc2\x9b" "201~", {}},
  };
  for (const auto& [bytes, keys] : cases) {
    SCOPED_TRACE(bytes.substr(0, 40));
    Keys then_q = keys;
    then_q.push_back(kQ);
    EXPECT_EQ(decode(bytes + "q"), then_q);
    EXPECT_EQ(decode_bytewise(bytes + "q"), then_q);
    EXPECT_EQ(characters(decode_with_pauses(bytes + "q")), "q");
  }
}

// Where Esc means something it still acts at the escape timeout; a
// sequence whose ESC it was is read whole all the same.
TEST(KeyDecoder, EscapeTakenAloneStillBeginsTheSequenceAfterIt) {
  const std::vector<std::pair<std::string, Keys>> cases = {
      {"[A", {kEscape, {72, kE0}}},
      {"OA", {kEscape, {72, kE0}}},
      {"]0;y\a" "q", {kEscape, kQ}},
      {"[?2004;2$y" "q", {kEscape, kQ}},
      {"[200~y\x1b[201~" "q", {kEscape, kQ}},
      {"q", {kEscape, kQ}},
      {"\x1b[A", {kEscape, {72, kE0}}},
  };
  for (const auto& [rest, keys] : cases) {
    SCOPED_TRACE(rest);
    KeyDecoder decoder;
    feed(decoder, "\x1b");
    decoder.timeout();
    feed(decoder, rest);
    EXPECT_EQ(drain(decoder), keys);
  }
  // Only the byte right after it: an ESC begins nothing once a key came.
  KeyDecoder decoder;
  feed(decoder, "\x1b");
  decoder.timeout();
  feed(decoder, "q");
  feed(decoder, "[A");
  EXPECT_EQ(drain(decoder), (Keys{kEscape, kQ, {26, '['}, {30, 'A'}}));
  // A terminator split after its ESC ends the string, and its \ is no key.
  feed(decoder, esc("]0;y") + "\x1b");
  decoder.timeout();
  feed(decoder, "\\q");
  EXPECT_EQ(drain(decoder), Keys{kQ});
}

TEST(KeyDecoder, OverlongSequenceIsCapped) {
  KeyDecoder decoder;
  feed(decoder, csi(""));
  for (int i = 0; i < 100; ++i) {
    feed(decoder, ";");
    ASSERT_LT(decoder.pending_bytes(), KeyDecoder::kMaxSequence);
  }
  decoder.timeout();
  EXPECT_FALSE(decoder.pending());
}

// A flush forgets the keys typed so far and whatever key the bytes before
// it begin; the rest of a sequence or paste cut by it is still part of it.
TEST(KeyDecoder, ClearForgetsKeysAndWhatTheBytesBeforeItBegin) {
  const std::vector<std::pair<std::vector<std::string>, Keys>> cases = {
      {{"ab" + csi("1;"), "5A" "q"}, {kQ}},
      {{"ab" + csi("?2004;"), "2$y" "q"}, {kQ}},
      {{csi("200~") + "y", "es" + csi("201~") + "q"}, {kQ}},
      {{csi("200~") + "y\x1b[20", "1~" "q"}, {kQ}},
      {{"\x1b", "x" "q"}, {kQ}},  // Alt+x, begun before the flush
  };
  for (const auto& [reads, keys] : cases) {
    SCOPED_TRACE(reads[0]);
    KeyDecoder decoder;
    feed(decoder, reads[0]);
    decoder.clear();
    EXPECT_TRUE(drain(decoder).empty());
    feed(decoder, reads[1]);
    EXPECT_EQ(drain(decoder), keys);
  }
}

TEST(KeyDecoder, RandomInputNeverHangsOrGrows) {
  const std::string interesting = "\x1b\x1b\x1b[[O;;~~$^@0123456789AZaz\r\x7f\x80\xc3\xe3\xff";
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    KeyDecoder decoder;
    for (int round = 0; round < 2000; ++round) {
      std::string chunk(random() % 16 + 1, '\0');
      for (char& c : chunk) {
        c = random() % 2 ? interesting[random() % interesting.size()]
                         : static_cast<char>(random() % 256);
      }
      feed(decoder, chunk);
      ASSERT_LT(decoder.pending_bytes(), KeyDecoder::kMaxSequence);
      if (random() % 8 == 0) {
        decoder.timeout();
        ASSERT_FALSE(decoder.timeout_pending());
      }
      Keys keys = drain(decoder);
      ASSERT_LE(keys.size(), chunk.size() + KeyDecoder::kMaxSequence);
      for (const Key& key : keys) ASSERT_NE(key.first, 0);
    }
  }
}

}  // namespace
}  // namespace platform
