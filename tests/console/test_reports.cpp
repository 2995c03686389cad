/*
 * Drives the message boxes with scripted keys and checks what they show, which keys end them and
 * which meaning they name to the machine. The keys are queued first, then run is called, then the
 * screen is inspected. The result of run tells whether the routine came back or the script ran out
 * while it still waited, and keys_waited tells how many keys it took. Expected lines are kept as
 * text, place and colours, which expect_line compares with the finished screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_run.h"
#include "console/help.h"
#include "console/reports.h"
#include "state/shared_state.h"
#include "support/temp_tree.h"

namespace {

using platform::ScriptedMachine;
using test::ConsoleRun;
using test::repeat;

// Display columns of a UTF-8 text: ASCII and half-width katakana take one,
// everything else two (as code page 932 shows it).
int columns(const std::string& s) {
  // The text must be well-formed UTF-8, since a three-byte lead is combined with the two bytes
  // after it. ｱ (EF BD B1) gives 0xFF71 and counts one; 【 (E3 80 90) gives 0x3010 and counts two.
  // Frame glyphs would count two as well, though the screen shows them in one, so expect_box
  // states its widths as numbers.
  int n = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    unsigned code = b;
    if (len == 3) code = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    n += (len == 1 || (code >= 0xFF61 && code <= 0xFF9F)) ? 1 : 2;
    i += len;
  }
  return n;
}

struct Line {
  int column, row;
  std::string text;
  int fg, bg;
};

// Seven double-width characters from column 34 fill columns 34 to 47, the middle of the 80.
const Line kHeading{34, 6, "【報告します】", 33, 0};
const Line kPrompt{32, 9, "< Hit Return Key >", 0, 0};

void expect_line(const ConsoleRun& c, const Line& l) {
  // The width is in columns, not bytes. Colours are checked in the first and last column, 34 and
  // 47 for the heading, so trailing blanks in an expected text must carry the line's colour too.
  int w = columns(l.text);
  EXPECT_EQ(c.text(l.column, l.row, w), l.text) << "at " << l.column << "," << l.row;
  EXPECT_EQ(c.cell(l.column, l.row).fg, l.fg) << l.text;
  EXPECT_EQ(c.cell(l.column + w - 1, l.row).fg, l.fg) << l.text;
  EXPECT_EQ(c.cell(l.column, l.row).bg, l.bg) << l.text;
  EXPECT_EQ(c.cell(l.column + w - 1, l.row).bg, l.bg) << l.text;
}

void expect_box(const ConsoleRun& c) {
  EXPECT_EQ(c.text(4, 5, 74), "┌" + repeat("─", 72) + "┐");
  EXPECT_EQ(c.text(4, 10, 74), "└" + repeat("─", 72) + "┘");
}

struct ReportCase {
  const char* name;
  void (*report)();
  std::vector<Line> lines;
};

class Reports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Reports, ExactTextsAndPositionsThenOnlyReturnEndsTheWait) {
  ConsoleRun c;
  c.machine.keys({platform::key_esc(), platform::key_char('g'), platform::key_char('q'),
                  platform::key_enter()});
  EXPECT_EQ(c.run(GetParam().report), ScriptedMachine::kReturned);
  expect_box(c);
  for (const Line& l : GetParam().lines) expect_line(c, l);
  // Had one of the first three keys closed the box, fewer than four keys would have been waited
  // for.
  EXPECT_EQ(c.machine.keys_waited(), 4);
}

TEST_P(Reports, WaitsUntilReturn) {
  ConsoleRun c;
  c.machine.keys({platform::key_esc(), platform::key_space()});
  // Without Enter in the script the wait cannot end, so run reports an exhausted script instead of
  // a return.
  EXPECT_EQ(c.run(GetParam().report), ScriptedMachine::kScriptExhausted);
}

INSTANTIATE_TEST_SUITE_P(
    All, Reports,
    ::testing::Values(
        ReportCase{"same_directory", report_same_directory,
                   {{12, 6, "同一ドライブの同一ディレクトリが検索対象に含まれています。", 31, 0},
                    {12, 7, "このような検索をする場合は、１対１で指定してください。", 31, 0},
                    kPrompt}},
        ReportCase{"no_duplicates", report_no_duplicates,
                   {kHeading, {21, 7, "重複するファイルが見つかりませんでした。", 31, 0}, kPrompt}},
        ReportCase{"source_not_selected", report_source_not_selected,
                   {kHeading, {21, 7, "検索元ディレクトリが選択されていません。", 31, 0}, kPrompt}},
        ReportCase{"target_not_selected", report_target_not_selected,
                   {kHeading, {21, 7, "検索先ディレクトリが選択されていません。", 31, 0}, kPrompt}},
        ReportCase{"nothing_to_delete", report_nothing_to_delete,
                   {kHeading, {22, 7, "削除するファイルが選択されていません。", 31, 0}, kPrompt}},
        ReportCase{"too_many_dirs", report_too_many_directories,
                   {{12, 6, "ディレクトリ数が最大値（１０２４）を超過しました。        ", 31, 0},
                    {12, 7, "ディレクトリ数を処理可能な数まで減らしてください。    ", 31, 0},
                    {27, 8, "プログラムを強制終了します", 0, 41},
                    kPrompt}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportSameDirectory, HasNoHeading) {
  ConsoleRun c;
  c.machine.key(platform::key_enter());
  c.run(report_same_directory);
  // Searches the bytes sent, not the screen, so a heading that was drawn and then covered would be
  // found too.
  EXPECT_EQ(c.machine.output().find(test::sjis("【報告します】")), std::string::npos);
}

struct DeleteFailedCase {
  int length;
  const char* position;  // the cursor sequence before the path
  int column, row;       // where the path shows
};

class ReportDeleteFailed : public ::testing::TestWithParam<DeleteFailedCase> {};

TEST_P(ReportDeleteFailed, PathCentredOnRow7OrFromColumn0OfRow8) {
  const DeleteFailedCase& p = GetParam();
  // The drive prefix takes three characters, so length must be at least 3, and the path comes to
  // exactly length bytes.
  std::string path = "C:\\" + std::string(p.length - 3, 'A');
  ConsoleRun c;
  c.machine.key(platform::key_enter());
  EXPECT_EQ(c.run([&] { report_delete_failed(path.c_str()); }), ScriptedMachine::kReturned);
  // The start column is (80 - length) / 2: a length of 20 gives 30, while 79 and 80 give 0. A path
  // of 90 does not fit in one row and starts at column 0 of row 8. Column 0 shows as column 1,
  // which is why position and column differ in those cases.
  EXPECT_NE(c.machine.output().find(std::string(p.position) + "\x1b[31m" + path + "\x1b[0m"),
            std::string::npos);
  int first = p.length > 80 ? 22 : p.length;  // line G covers the rest of row 8
  EXPECT_EQ(c.text(p.column, p.row, first), path.substr(0, first));
  EXPECT_EQ(c.cell(p.column, p.row).fg, 31);
  expect_line(c, kHeading);
  expect_line(c, {23, 8, "このファイルの削除に失敗しました。", 31, 0});
  expect_line(c, kPrompt);
  // A path of 90 fills row 8 and leaves 10 characters for row 9, where they end well before the
  // prompt in column 32.
  if (p.length > 80) {
    EXPECT_EQ(c.text(1, 9, p.length - 80), path.substr(80));
  }
  EXPECT_EQ(c.machine.keys_waited(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReportDeleteFailed,
                         ::testing::Values(DeleteFailedCase{20, "\x1b[7;30H", 30, 7},
                                           DeleteFailedCase{79, "\x1b[7;0H", 1, 7},
                                           DeleteFailedCase{80, "\x1b[7;0H", 1, 7},
                                           DeleteFailedCase{90, "\x1b[8;0H", 1, 8}),
                         [](const auto& i) { return "length" + std::to_string(i.param.length); });

struct SearchAgainCase {
  char key;
  int answer;
};

class AskSearchAgain : public ::testing::TestWithParam<SearchAgainCase> {};

TEST_P(AskSearchAgain, ReturnsTheAnswerCodeOfTheFirstAnswerKey) {
  ConsoleRun c;
  c.machine.keys({platform::key_enter(), platform::key_esc(), platform::key_char(GetParam().key)});
  // 0 is none of the answer codes, so a call that set no answer would fail the comparison.
  int got = 0;
  c.run([&] { got = ask_search_again(); });
  EXPECT_EQ(got, GetParam().answer);
  EXPECT_EQ(c.machine.keys_waited(), 3);
  expect_box(c);
  expect_line(c, kHeading);
  expect_line(c, {19, 7, "重複ファイルのレコード数が０になりました。", 31, 0});
  expect_line(c, {22, 9, "再検索を実行しますか？  [Y]es / [N]o", 0, 0});
}

INSTANTIATE_TEST_SUITE_P(Answers, AskSearchAgain,
                         ::testing::Values(SearchAgainCase{'y', 1}, SearchAgainCase{'N', 2},
                                           SearchAgainCase{'A', 3}, SearchAgainCase{'q', 4}),
                         [](const auto& i) { return std::string("key_") + i.param.key; });

// Each box names its meaning to the machine while it waits, and the
// question lets go of it with its answer, since a search may follow.
struct GlossCase {
  const char* name;
  void (*box)();
  platform::Gloss gloss;
  char answer = 0;  // the key that closes it, Enter unless told
};

class BoxGlosses : public ::testing::TestWithParam<GlossCase> {};

TEST_P(BoxGlosses, TheBoxIsNamedWhileItWaits) {
  ConsoleRun c;
  platform::Gloss at_wait = platform::Gloss::kNone;
  // The action stands before the key in the script, so it reads the meaning while the box is still
  // open. at_wait starts as kNone, which no case expects, so an action that never ran fails the
  // test.
  c.machine.action([&] { at_wait = c.machine.current_gloss(); });
  c.machine.key(GetParam().answer ? platform::key_char(GetParam().answer) : platform::key_enter());
  c.run(GetParam().box);
  EXPECT_EQ(at_wait, GetParam().gloss);
}

INSTANTIATE_TEST_SUITE_P(
    All, BoxGlosses,
    ::testing::Values(
        GlossCase{"same_directory", report_same_directory, platform::Gloss::kSameDirectory},
        GlossCase{"no_duplicates", report_no_duplicates, platform::Gloss::kNoDuplicates},
        GlossCase{"source_not_selected", report_source_not_selected, platform::Gloss::kSourceNotSelected},
        GlossCase{"target_not_selected", report_target_not_selected, platform::Gloss::kTargetNotSelected},
        GlossCase{"nothing_to_delete", report_nothing_to_delete, platform::Gloss::kNothingToDelete},
        GlossCase{"too_many_dirs", report_too_many_directories, platform::Gloss::kTooManyDirectories},
        GlossCase{"write_error", report_write_error, platform::Gloss::kWriteError},
        GlossCase{"delete_failed", [] { report_delete_failed("C:\\A.TXT"); }, platform::Gloss::kDeleteFailed},
        GlossCase{"search_again", [] { ask_search_again(); }, platform::Gloss::kSearchAgain, 'n'},
        GlossCase{"main_help", [] { show_help(kHelpMainScreen); wait_for_return(); }, platform::Gloss::kMainHelp},
        GlossCase{"result_help", [] { show_help(kHelpResultScreen); wait_for_return(); },
                  platform::Gloss::kResultHelp}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AskSearchAgain, LetsGoOfItsMeaningWithTheAnswer) {
  ConsoleRun c;
  c.machine.key(platform::key_char('y'));
  c.run([] { ask_search_again(); });
  // The whole log is compared, so the question may name its meaning once and release it once, in
  // that order.
  EXPECT_EQ(c.machine.gloss_log(),
            (std::vector<platform::Gloss>{platform::Gloss::kSearchAgain, platform::Gloss::kNone}));
}

}  // namespace
