#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "state/shared_state.h"
#include "support/session.h"

namespace {

using platform::ConsoleDevice;
using platform::ScriptedMachine;

const char kPleaseWait[] = "起動中です。しばらくお待ちください。";
const char kNoEms[] = "ＥＭＳメモリが利用できません。";
const char kTooLittleEms[] = "ＥＭＳメモリが足りません";

// The twelve streams take 1289 pages of 16 KiB (416 for each of the three
// that hold a drive's paths), the store's table one more.
constexpr long kPathStreamPages = 416;
constexpr long kEnoughEmsKib = 1290 * 16;

// The screen as the start-up left it, before the main screen's first clear.
ConsoleDevice banner_screen(const std::string& output) {
  ConsoleDevice screen;
  size_t main_clear = output.find("\x1b[2J", 1);
  screen.feed(output.data(), main_clear == std::string::npos ? output.size() : main_clear);
  return screen;
}

void expect_banner(const ConsoleDevice& s) {
  EXPECT_TRUE(s.cursor_hidden());
  EXPECT_TRUE(s.bottom_line_off());
  EXPECT_EQ(s.text(4, 5, 2), "┌─");
  EXPECT_EQ(s.text(76, 5, 2), "─┐");
  EXPECT_EQ(s.text(4, 6, 1), "│");
  // (A start-up message may wrap over the left of the bottom edge.)
  EXPECT_EQ(s.text(76, 10, 2), "─┘");
  // The title lines: yellow, centred inside the box, naming the program.
  EXPECT_EQ(s.text(27, 6, 28), "futago  --  重複ファイル検索");
  EXPECT_EQ(s.text(26, 7, 30), "two-pane duplicate file finder");
  struct Title {
    int row, first, last;
  };
  for (Title t : {Title{6, 27, 54}, Title{7, 26, 55}}) {
    EXPECT_EQ(s.cell(t.first - 1, t.row).fg, 0) << t.row;
    EXPECT_EQ(s.cell(t.first, t.row).fg, 33) << t.row;
    EXPECT_EQ(s.cell(t.last, t.row).fg, 33) << t.row;
    EXPECT_EQ(s.cell(t.last + 1, t.row).fg, 0) << t.row;
  }
  EXPECT_EQ(s.text(5, 8, 72), std::string(72, ' '));
  EXPECT_EQ(s.text(5, 9, 18), std::string(18, ' '));
  EXPECT_EQ(s.text(23, 9, 36), kPleaseWait);
  EXPECT_EQ(s.cell(23, 9).fg, 0);
}

TEST(Startup, WholeRunToEscape) {
  test::TempTree tree;
  tree.dir("DOCS");
  ScriptedMachine::Options o = test::drive_c(tree);
  o.ems_kib = kEnoughEmsKib;  // just enough
  ScriptedMachine m(o);
  long clock_at_first_key = -1;
  m.action([&] { clock_at_first_key = m.clock_ms(); });
  m.key(platform::key_esc());
  ASSERT_EQ(test::run_futago(m), 0);

  EXPECT_EQ(m.output().rfind("\x1b[2J\x1b[>5h\x1b[>1h", 0), 0u);
  expect_banner(banner_screen(m.output()));
  // The banner stays through the clock wait of one to two seconds.
  EXPECT_GE(clock_at_first_key, 1000);
  EXPECT_LE(clock_at_first_key, 2000);
  // The shutdown clears the screen and switches the console modes back.
  const std::string tail = "\x1b[0m\x1b[2J\x1b[>5l\x1b[>1l";
  EXPECT_EQ(m.output().substr(m.output().size() - tail.size()), tail);
  EXPECT_TRUE(m.screen().blank());
  EXPECT_FALSE(m.screen().cursor_hidden());
  EXPECT_FALSE(m.screen().bottom_line_off());
  EXPECT_EQ(m.ems_free_pages(), m.ems_total_pages());
}

// The clock wait returns after the second change of the seconds, however
// far into its second the clock stood.
TEST(Startup, ClockWaitTakesOneToTwoSeconds) {
  for (int hundredths : {0, 30, 99}) {
    test::TempTree tree;
    ScriptedMachine::Options o = test::drive_c(tree);
    o.start_time = {23, 59, 59, hundredths};  // across midnight, too
    ScriptedMachine m(o);
    long clock_at_first_key = -1;
    m.action([&] { clock_at_first_key = m.clock_ms(); });
    m.key(platform::key_esc());
    ASSERT_EQ(test::run_futago(m), 0);
    EXPECT_EQ(clock_at_first_key, 2000 - hundredths * 10) << hundredths;
  }
}

TEST(Startup, WithoutExpandedMemoryTheMessageFollowsThePleaseWaitText) {
  test::TempTree tree;
  ScriptedMachine::Options o = test::drive_c(tree);
  o.ems_kib = 0;
  ScriptedMachine m(o);
  EXPECT_EQ(test::run_futago(m), 255);
  expect_banner(m.screen());
  // Written where the cursor stood: on from column 59 of row 9, wrapping.
  EXPECT_NE(m.output().find(test::sjis(std::string(kPleaseWait) + kNoEms + "\n")),
            std::string::npos);
  EXPECT_EQ(m.screen().text(59, 9, 22) + m.screen().text(1, 10, 8), kNoEms);
  EXPECT_EQ(m.screen().cursor_row(), 11);
  EXPECT_EQ(m.clock_ms(), 0);
  EXPECT_EQ(m.keys_waited(), 0);
}

TEST(Startup, TooLittleExpandedMemoryFreesWhatWasTaken) {
  // Room for the table only, for a few streams, and for all but the last.
  for (long kib : {16L, (1 + 2 * kPathStreamPages) * 16, kEnoughEmsKib - 16}) {
    test::TempTree tree;
    ScriptedMachine::Options o = test::drive_c(tree);
    o.ems_kib = kib;
    ScriptedMachine m(o);
    EXPECT_EQ(test::run_futago(m), 255) << kib;
    const std::string& out = m.output();
    std::string message = test::sjis(kTooLittleEms);
    size_t at = out.find(message);
    ASSERT_NE(at, std::string::npos) << kib;
    EXPECT_EQ(out.find(message, at + 1), std::string::npos) << kib;
    EXPECT_EQ(out.substr(at - test::sjis(kPleaseWait).size()),
              test::sjis(std::string(kPleaseWait) + kTooLittleEms + "\n"))
        << kib;
    EXPECT_EQ(m.ems_free_pages(), m.ems_total_pages()) << kib;
    EXPECT_EQ(m.keys_waited(), 0);
  }
}

struct StartState {
  std::string start_drive, source_drive, target_drive;
  int current_side = -1;
  std::vector<std::string> source_rows, target_rows;  // the panes' first four lines
};

StartState state_at_first_key(ScriptedMachine& m) {
  StartState s;
  m.action([&] {
    s.start_drive = start_drive;
    s.source_drive = pane[kSource].drive;
    s.target_drive = pane[kTarget].drive;
    s.current_side = current_side;
    for (int row = 4; row < 8; ++row) {
      s.source_rows.push_back(test::text(m, 5, row, 8));
      s.target_rows.push_back(test::text(m, 43, row, 8));
    }
  });
  m.key(platform::key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
  return s;
}

TEST(Startup, StartDriveIsTheCurrentDirectorysAndStateStartsAfresh) {
  test::TempTree c_tree, d_tree;
  d_tree.dir("WORK/SUB");
  d_tree.dir("X");
  ScriptedMachine::Options o;
  o.drives = {{'C', c_tree.root()}, {'D', d_tree.root()}};
  o.current_dir = d_tree.path("WORK/SUB");
  ScriptedMachine m(o);
  // What an earlier run in this process left behind.
  current_side = 1;
  memcpy(start_drive, "Z:", 3);
  StartState s = state_at_first_key(m);
  EXPECT_EQ(s.start_drive, "D:");
  EXPECT_EQ(s.source_drive, "D:");
  EXPECT_EQ(s.target_drive, "D:");
  EXPECT_EQ(s.current_side, 0);
  // Both panes' trees from their first text cells, with every connector.
  std::vector<std::string> tree = {"D:\\     ", "├─WORK  ", "│ └─SUB ", "└─X     "};
  EXPECT_EQ(s.source_rows, tree);
  EXPECT_EQ(s.target_rows, tree);
}

TEST(Startup, CurrentDirectoryTooLongForItsBufferLeavesTheDrivesEmpty) {
  test::TempTree tree;
  // As a DOS path 65 characters and the NUL: two more than the buffer holds.
  std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG";
  tree.dir(deep);
  ScriptedMachine::Options o = test::drive_c(tree);
  o.current_dir = tree.path(deep);
  ScriptedMachine m(o);
  StartState s = state_at_first_key(m);
  EXPECT_EQ(s.start_drive, "");
  EXPECT_EQ(s.source_drive, "");
  EXPECT_EQ(s.target_drive, "");
}

}  // namespace
