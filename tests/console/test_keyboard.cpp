#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "console/console_run.h"
#include "console/keyboard.h"

namespace {

using platform::Keystroke;
using platform::ScriptedMachine;
using test::ConsoleRun;

// The KeyCode of every scan code that has one.
const std::map<int, int> kKeyCodes = {
    {30, 1},  {48, 2},  {46, 3},  {32, 4},  {18, 5},  {33, 6},  {34, 7},  {35, 8},
    {23, 9},  {36, 10}, {37, 11}, {38, 12}, {50, 13}, {49, 14}, {24, 15}, {25, 16},
    {16, 17}, {19, 18}, {31, 19}, {20, 20}, {22, 21}, {47, 22}, {17, 23}, {45, 24},
    {21, 25}, {44, 26}, {14, 29}, {81, 30}, {73, 31}, {80, 32}, {75, 34}, {77, 36},
    {72, 38}, {28, 40}, {57, 41}, {82, 43}, {83, 44}, {71, 45}, {15, 47}, {1, 99},
};

Keystroke scan(int s, int ch = 0) {
  return Keystroke{static_cast<uint8_t>(s), static_cast<uint8_t>(ch)};
}

// Every scan code from 1 to 255 read by read_key: those with a KeyCode give
// it at once, all others are ignored and the Esc after them is read instead.
TEST(ReadKey, TranslatesEveryScanCodeByTheTable) {
  ConsoleRun c;
  std::vector<int> expected;
  for (int s = 1; s <= 255; ++s) {
    c.machine.key(scan(s, 'x'));
    auto it = kKeyCodes.find(s);
    if (it == kKeyCodes.end()) {
      c.machine.key(platform::key_esc());
      expected.push_back(99);
    } else {
      expected.push_back(it->second);
    }
  }
  std::vector<int> got;
  EXPECT_EQ(c.run([&] {
              for (int s = 1; s <= 255; ++s) got.push_back(read_key());
            }),
            ScriptedMachine::kReturned);
  EXPECT_EQ(got, expected);
}

TEST(ReadKey, ScanCodeAloneDecidesShiftCtrlAltAndGreyKeys) {
  ConsoleRun c;
  c.machine.keys({scan(34, 'g'), scan(34, 'G'), scan(34, 7), scan(34, 0),
                  platform::key_up(), scan(72, '8'), platform::key_page_down(), scan(81, '3')});
  std::vector<int> got;
  c.run([&] {
    for (int i = 0; i < 8; ++i) got.push_back(read_key());
  });
  EXPECT_EQ(got, (std::vector<int>{7, 7, 7, 7, 38, 38, 30, 30}));
}

TEST(ReadKey, FunctionKeyIsIgnoredAndReadingGoesOn) {
  ConsoleRun c;
  c.machine.key(platform::key_function(1));
  EXPECT_EQ(c.run([] { read_key(); }), ScriptedMachine::kScriptExhausted);
}

TEST(ReadKey, KeysTypedAheadAreDiscarded) {
  ConsoleRun c;
  c.machine.type_ahead(platform::key_char('g'));
  c.machine.type_ahead(platform::key_enter());
  c.machine.key(platform::key_esc());
  int got = 0;
  c.run([&] { got = read_key(); });
  EXPECT_EQ(got, 99);
}

struct ScanZeroCase {
  int zeros;              // keystrokes with scan code 0 before the G
  int result;             // what read_key returns
  int keystrokes_read;    // including the G and any Esc after it
};

class ReadKeyScanZero : public ::testing::TestWithParam<ScanZeroCase> {};

// After n scan-0 keystrokes the next one is translated only when n is a
// multiple of 16; otherwise it is thrown away and the Esc after it counts.
// The Esc is scripted only where it must be read: a G translated at once
// leaves nothing behind.
TEST_P(ReadKeyScanZero, NextKeystrokeCountsOnlyAfterMultiplesOf16) {
  const ScanZeroCase& p = GetParam();
  ConsoleRun c;
  for (int i = 0; i < p.zeros; ++i) c.machine.key(scan(0, 'x'));
  c.machine.key(platform::key_char('g'));
  if (p.result == 99) c.machine.key(platform::key_esc());
  int got = 0;
  c.run([&] { got = read_key(); });
  EXPECT_EQ(got, p.result);
  EXPECT_EQ(c.machine.keys_waited(), p.keystrokes_read);
}

INSTANTIATE_TEST_SUITE_P(Counts, ReadKeyScanZero,
                         ::testing::Values(ScanZeroCase{15, 99, 17},
                                           ScanZeroCase{16, 7, 17}, ScanZeroCase{17, 99, 19},
                                           ScanZeroCase{32, 7, 33}),
                         [](const auto& i) { return "zeros" + std::to_string(i.param.zeros); });

TEST(ReadKey, ScanZeroThenEscReturnsNothingASecondEscReturns99) {
  ConsoleRun c;
  c.machine.keys({scan(0, 'x'), platform::key_esc()});
  EXPECT_EQ(c.run([] { read_key(); }), ScriptedMachine::kScriptExhausted);

  ConsoleRun again;
  again.machine.keys({scan(0, 'x'), platform::key_esc(), platform::key_esc()});
  int got = 0;
  again.run([&] { got = read_key(); });
  EXPECT_EQ(got, 99);
}

struct AnswerCase {
  char ch;
  int answer;
};

class ReadAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ReadAnswer, LettersInEitherCaseAnswerOthersAreIgnored) {
  ConsoleRun c;
  c.machine.keys({platform::key_enter(), platform::key_esc(), platform::key_space(),
                  platform::key_char('0'), platform::key_char('9'), platform::key_char('x')});
  c.machine.key(platform::key_char(GetParam().ch));
  int got = 0;
  EXPECT_EQ(c.run([&] { got = read_answer(); }), ScriptedMachine::kReturned);
  EXPECT_EQ(got, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Letters, ReadAnswer,
                         ::testing::Values(AnswerCase{'y', 1}, AnswerCase{'Y', 1},
                                           AnswerCase{'n', 2}, AnswerCase{'N', 2},
                                           AnswerCase{'a', 3}, AnswerCase{'A', 3},
                                           AnswerCase{'q', 4}, AnswerCase{'Q', 4}),
                         [](const auto& i) { return std::string("key_") + i.param.ch; });

// An extended keystroke comes as 0 (or 0xE0) and its scan code, which may
// equal a letter: F7 is "A", Shift+F6 "Y", the grey Page Down "Q".
TEST(ReadAnswer, ExtendedKeystrokesNeverAnswer) {
  struct Case {
    Keystroke key;
    const char* name;
  };
  for (const Case& k : {Case{scan(65, 0), "F7"}, Case{scan(89, 0), "Shift+F6"},
                        Case{scan(81, 0xE0), "grey Page Down"}, Case{scan(49, 0), "Alt+N"}}) {
    ConsoleRun c;
    c.machine.keys({k.key, platform::key_char('n')});
    int got = 0;
    c.run([&] { got = read_answer(); });
    EXPECT_EQ(got, 2) << k.name;
  }
}

// Only a key typed once the question is shown answers it.
TEST(ReadAnswer, CharactersTypedAheadAreDropped) {
  ConsoleRun c;
  c.machine.type_ahead(platform::key_char('q'));
  c.machine.type_ahead(platform::key_char('y'));
  c.machine.key(platform::key_char('n'));
  int got = 0;
  EXPECT_EQ(c.run([&] { got = read_answer(); }), ScriptedMachine::kReturned);
  EXPECT_EQ(got, 2);
}

}  // namespace
