/*
 * Runs small programs against a scripted machine and checks what they read, what they show and how
 * the run ends. A test first queues keys, typed-ahead keys and actions, then passes run() a lambda
 * that plays the program; the dos:: calls inside it are served by that machine, and the status
 * run() returns tells how it ended. The tests on the Failures fixture call m.files() directly
 * instead, after setting up an error or a step for chosen operations and paths. The key tests at
 * the end look only at the scan and character codes that the other scripts are made of.
 */
#include "platform/scripted_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/session.h"
#include "support/temp_tree.h"

using platform::Keystroke;
using platform::ScriptedMachine;

namespace {

// Both fields must be compared: the arrow keys share the character 0xE0 and differ in the scan
// code alone.
bool same(Keystroke a, Keystroke b) { return a.scan == b.scan && a.ch == b.ch; }

TEST(ScriptedMachine, ActionsRunAtTheWaitBeforeTheirKey) {
  test::TempTree tree;
  ScriptedMachine m(test::drive_c(tree));
  std::vector<std::string> log;
  m.key(platform::key_char('a'));
  // Logs 2, not 1: a wait is counted before the actions queued ahead of its key are run.
  m.action([&] { log.push_back("action at wait " + std::to_string(m.keys_waited())); });
  // Runs in the same wait as the action above, so the second read returns 't' (116) and Enter is
  // left for the third.
  m.action([&] { m.type_ahead(platform::key_char('t')); });
  m.key(platform::key_enter());
  int status = m.run([&] {
    log.push_back("key " + std::to_string(dos::read_keystroke().ch));
    log.push_back("key " + std::to_string(dos::read_keystroke().ch));
    log.push_back("key " + std::to_string(dos::read_keystroke().ch));
  });
  EXPECT_EQ(status, ScriptedMachine::kReturned);
  // A key typed ahead by an action is in the buffer before the next scripted key.
  EXPECT_EQ(log, (std::vector<std::string>{"key 97", "action at wait 2", "key 116", "key 13"}));
  // A read served from the typed-ahead key counts as a wait too: 'a', 't' and Enter make three.
  EXPECT_EQ(m.keys_waited(), 3);
}

TEST(ScriptedMachine, FlushDropsTypedAheadKeysButNotScriptedOnes) {
  test::TempTree tree;
  ScriptedMachine m(test::drive_c(tree));
  m.type_ahead(platform::key_char('x'));
  m.type_ahead(platform::key_char('y'));
  m.key(platform::key_char('s'));
  m.key(platform::key_char('u'));
  std::string got;
  m.run([&] {
    got += static_cast<char>(dos::read_keystroke().ch);  // typed ahead comes first
    // Drops 'y', the one key still typed ahead; 's' and 'u' are steps of the script and must stay.
    dos::flush_keyboard();
    got += static_cast<char>(dos::read_keystroke().ch);
    // Nothing is typed ahead any more, so this flush must leave 'u' for the last read.
    dos::flush_keyboard();
    got += static_cast<char>(dos::read_keystroke().ch);
  });
  EXPECT_EQ(got, "xsu");
}

TEST(ScriptedMachine, WaitingAfterTheScriptEndsTheRun) {
  test::TempTree tree;
  ScriptedMachine m(test::drive_c(tree));
  m.keys(test::keys("ab"));
  int reads = 0;
  int status = m.run([&] {
    // The loop has no exit of its own. The third read finds the script empty and never returns to
    // the program, so run() comes back with reads still at 2.
    for (;;) {
      dos::read_keystroke();
      ++reads;
    }
  });
  EXPECT_EQ(status, ScriptedMachine::kScriptExhausted);
  EXPECT_EQ(reads, 2);
  // The wait that found no key is counted as well, hence one more than the reads that returned.
  EXPECT_EQ(m.keys_waited(), 3);
}

// A run that ends before its script does is reported, whichever way it ends;
// one that took every step is not.
TEST(ScriptedMachine, StepsLeftWhenTheProgramEndsAreReported) {
  // Static because the handler below captures nothing and sits in a local class, which cannot use
  // the automatic variables of the function around it.
  static std::vector<std::string> reports;
  struct Capture {
    // Setting a handler returns the one it replaces. The destructor puts that one back even when
    // an ASSERT leaves the test early, so later tests do not report into this vector.
    ScriptedMachine::StepsLeftHandler previous = ScriptedMachine::on_steps_left(
        [](const std::string& what) { reports.push_back(what); });
    ~Capture() { ScriptedMachine::on_steps_left(previous); }
  } capture;
  struct Case {
    const char* name;
    std::function<void(ScriptedMachine&)> script;
    std::function<void()> program;
    const char* report;  // nullptr: none
  };
  // In the first case 'a' is read and 'b' is left over, which gives scan code 48 and character 98.
  // In the last the reads go on past Enter until the script itself ends the run, so no step is
  // left to report.
  const Case cases[] = {
      {"key left after terminate",
       [](ScriptedMachine& m) { m.keys(test::keys("ab")); },
       [] { dos::read_keystroke(); dos::terminate(0); },
       "1 scripted step(s) not taken; the first is the key with scan code 48, character 98"},
      {"action left after return",
       [](ScriptedMachine& m) { m.key(platform::key_enter()); m.action([] {}); },
       [] { dos::read_keystroke(); },
       "1 scripted step(s) not taken; the first is an action"},
      {"typed ahead left",
       [](ScriptedMachine& m) { m.type_ahead(platform::key_char('q')); },
       [] {},
       "1 key(s) typed ahead and neither read nor flushed; the first is the key with scan code 16"},
      {"every step taken", [](ScriptedMachine& m) { m.keys(test::keys("ab")); },
       [] { dos::read_keystroke(); dos::read_keystroke(); }, nullptr},
      {"typed ahead flushed", [](ScriptedMachine& m) { m.type_ahead(platform::key_char('q')); },
       [] { dos::flush_keyboard(); }, nullptr},
      {"waiting past the script", [](ScriptedMachine& m) { m.key(platform::key_enter()); },
       [] { for (;;) dos::read_keystroke(); }, nullptr},
  };
  for (const Case& c : cases) {
    test::TempTree tree;
    ScriptedMachine m(test::drive_c(tree));
    c.script(m);
    reports.clear();
    // The report has to be made before run() returns, since m is still alive when the checks below
    // look for it.
    m.run(c.program);
    if (c.report == nullptr) {
      EXPECT_TRUE(reports.empty()) << c.name << ": " << (reports.empty() ? "" : reports[0]);
    } else {
      // Must be fatal: the next line reads reports[0], which does not exist if nothing was
      // reported.
      ASSERT_EQ(reports.size(), 1u) << c.name;
      EXPECT_NE(reports[0].find(c.report), std::string::npos) << c.name << ": " << reports[0];
    }
  }
}

TEST(ScriptedMachine, TerminateStatus) {
  // The status is the low eight bits of the value given: -1 becomes 255 and 256 becomes 0.
  struct { int given, reported; } cases[] = {{0, 0}, {-1, 255}, {3, 3}, {255, 255}, {256, 0}};
  for (auto c : cases) {
    test::TempTree tree;
    ScriptedMachine m(test::drive_c(tree));
    // Stays false only if terminate() does not come back to the program.
    bool after = false;
    int status = m.run([&] {
      dos::terminate(c.given);
      after = true;
    });
    EXPECT_EQ(status, c.reported) << c.given;
    EXPECT_FALSE(after);
  }
}

TEST(ScriptedMachine, ClockMovesOnlyWhenIdle) {
  test::TempTree tree;
  ScriptedMachine::Options o = test::drive_c(tree);
  // Five hundredths before midnight, so that a few idle calls test the hundredths and some more
  // the change of day.
  o.start_time = {23, 59, 59, 95};
  ScriptedMachine m(o);
  m.key(platform::key_enter());
  m.run([&] {
    dos::console_write("abc", 3);
    dos::read_keystroke();
    dos::time_of_day();
  });
  platform::TimeOfDay t = m.time_of_day();
  // Writing, waiting for a key and asking for the time have all left the clock where it was.
  EXPECT_EQ(m.clock_ms(), 0);
  // The time is packed into one decimal number, two digits a field: 23:59:59.95 gives 23595995.
  EXPECT_EQ(t.hour * 1000000 + t.minute * 10000 + t.second * 100 + t.hundredths, 23595995);
  // Each idle call is worth 10 ms, one hundredth: four of them take .95 to .99.
  for (int i = 0; i < 4; ++i) m.idle();
  t = m.time_of_day();
  EXPECT_EQ(t.hour * 1000000 + t.minute * 10000 + t.second * 100 + t.hundredths, 23595999);
  for (int i = 0; i < 106; ++i) m.idle();  // past midnight
  t = m.time_of_day();
  // 4 + 106 idle calls at 10 ms make 1100 ms. Added to 23:59:59.95 that is 00:00:01.05 on the next
  // day, packed as 105.
  EXPECT_EQ(m.clock_ms(), 1100);
  EXPECT_EQ(t.hour * 1000000 + t.minute * 10000 + t.second * 100 + t.hundredths, 105);
}

TEST(ScriptedMachine, CharacterInputSplitsExtendedKeys) {
  test::TempTree tree;
  ScriptedMachine m(test::drive_c(tree));
  m.keys({platform::key_function(7), platform::key_up(), platform::key_char('q')});
  std::vector<int> chars;
  m.run([&] {
    // Five reads for three keys: F7 and the up arrow each take two, first their character (0 or
    // 0xE0) and then the scan code, while 'q' takes one.
    for (int i = 0; i < 5; ++i) chars.push_back(dos::read_char());
  });
  EXPECT_EQ(chars, (std::vector<int>{0, 65, 0xE0, 72, 'q'}));
}

TEST(ScriptedMachine, ConsoleBytesReachScreenAndOutput) {
  test::TempTree tree;
  ScriptedMachine m(test::drive_c(tree));
  // The cursor goes to row 2, column 3, and the two double-width characters then fill columns 3 to
  // 6 in colour 31.
  std::string bytes = "\x1b[2;3H\x1b[31m" + test::sjis("検索") + "\x1b[0m";
  m.run([&] { dos::console_write(bytes.data(), bytes.size()); });
  EXPECT_EQ(m.output(), bytes);
  EXPECT_EQ(test::text(m, 3, 2, 4), "検索");
  // 2 blanks, 4 cells of text and 74 blanks make up the 80 columns.
  EXPECT_EQ(test::row(m, 2), "  検索" + std::string(74, ' '));
  // Column 4 is the right half of the first character, which must carry the colour too; column 7
  // is the first cell after the text and must not.
  EXPECT_TRUE(test::cell_colour(m, 4, 2, 31, 0));
  EXPECT_FALSE(test::cell_colour(m, 7, 2, 31, 0));
}

TEST(ScriptedMachine, ExpandedMemoryOfTheChosenSize) {
  test::TempTree tree;
  ScriptedMachine::Options o = test::drive_c(tree);
  o.ems_kib = 0;
  // With no expanded memory the total is -1 rather than 0 pages.
  EXPECT_EQ(ScriptedMachine(o).ems_total_pages(), -1);
  o.ems_kib = 64;
  ScriptedMachine m(o);
  // A page is 16 KiB, so 64 KiB make 4.
  EXPECT_EQ(m.ems_total_pages(), 4);
  int h = m.ems_allocate(3);
  EXPECT_EQ(m.ems_free_pages(), 1);
  EXPECT_EQ(m.ems_free(h), 0);
  EXPECT_EQ(m.ems_free_pages(), 4);
}

// A drive C: with three files and a machine on which single file operations can be made to fail.
// Handles opened through open() are closed in the destructor's body, which runs while m and tree
// still exist.
class Failures : public testing::Test {
 protected:
  Failures() {
    tree.file("A.TXT", "alpha");
    tree.file("B.TXT", "beta");
    tree.file("SUB/C.TXT", "gamma");
  }
  // Returns the handle, or the DOS error negated, so that one comparison can check either outcome.
  int open(const char* path) {
    int handle = -1;
    int e = m.files().open_read(path, handle);
    if (e == 0) handles.push_back(handle);
    return e == 0 ? handle : -e;
  }
  ~Failures() override {
    for (int h : handles) m.files().close(h);
  }
  test::TempTree tree;
  // Declared after tree because its initialiser uses tree; members are built in this order and
  // destroyed in reverse.
  ScriptedMachine m{test::drive_c(tree)};
  std::vector<int> handles;
};

TEST_F(Failures, OpenFailsOnMatchingPathsOnly) {
  m.fail(ScriptedMachine::Op::kOpen, "B.TXT", platform::kDosAccessDenied, 2);
  // A path that does not match leaves the count of 2 untouched, so both failures are still there
  // for B.TXT.
  EXPECT_GE(open("C:\\A.TXT"), 0);
  EXPECT_EQ(open("C:\\B.TXT"), -platform::kDosAccessDenied);
  EXPECT_EQ(open("C:\\B.TXT"), -platform::kDosAccessDenied);
  EXPECT_GE(open("C:\\B.TXT"), 0);  // used up
}

TEST_F(Failures, ReadFailsOnAHandleOpenedFromAMatchingPath) {
  // A read is given only a handle, so the rule is matched against the path that handle was opened
  // with.
  m.fail(ScriptedMachine::Op::kRead, "\\SUB\\", platform::kDosAccessDenied, 1);
  int a = open("C:\\A.TXT");
  int c = open("C:\\SUB\\C.TXT");
  ASSERT_GE(a, 0);
  ASSERT_GE(c, 0);
  char buf[16];
  EXPECT_EQ(m.files().read(a, buf, sizeof buf), 5);
  EXPECT_EQ(m.files().read(c, buf, sizeof buf), -1);
  // The failed read has not moved the file position: the next one still gets all five bytes of
  // "gamma".
  EXPECT_EQ(m.files().read(c, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "gamma");
}

TEST_F(Failures, FindFailsWithTheGivenError) {
  // No count is given here, so the failure does not wear off.
  m.fail(ScriptedMachine::Op::kFind, "C:\\SUB\\", platform::kDosPathNotFound);
  platform::FindData d;
  EXPECT_EQ(m.files().find_first("C:\\*.*", 0, d), 0);
  EXPECT_EQ(m.files().find_first("C:\\SUB\\*.*", 0, d), platform::kDosPathNotFound);
  EXPECT_EQ(m.files().find_first("C:\\SUB\\*.*", 0, d), platform::kDosPathNotFound);  // every time
}

// The operations on a file set aside fail by the path it was set aside from.
TEST_F(Failures, SetAsideDeleteAndPutBackFailAndLeaveTheFile) {
  m.fail(ScriptedMachine::Op::kSetAside, "A.TXT", platform::kDosAccessDenied, 1);
  // Waits unused through both set_aside calls on A.TXT, as each rule belongs to one operation.
  m.fail(ScriptedMachine::Op::kDelete, "A.TXT", platform::kDosAccessDenied, 1);
  platform::AsideFile a;
  EXPECT_EQ(m.files().set_aside("C:\\A.TXT", a), platform::kDosAccessDenied);
  EXPECT_TRUE(tree.exists("A.TXT"));
  ASSERT_EQ(m.files().set_aside("C:\\A.TXT", a), 0);
  EXPECT_EQ(m.files().delete_aside(a), platform::kDosAccessDenied);
  // A delete that failed leaves the file set aside and a still valid, so it can go back under its
  // name with its contents.
  EXPECT_EQ(m.files().put_back(a), 0);
  EXPECT_EQ(tree.read("A.TXT"), "alpha");
  platform::AsideFile b;
  ASSERT_EQ(m.files().set_aside("C:\\B.TXT", b), 0);
  EXPECT_EQ(m.files().delete_aside(b), 0);
  EXPECT_FALSE(tree.exists("B.TXT"));
}

// A race step runs once, just before the first matching call.
TEST_F(Failures, ARaceStepRunsOnceBeforeTheMatchingCall) {
  std::vector<std::string> log;
  m.before(ScriptedMachine::Op::kSetAside, "B.TXT", [&] { log.push_back("B set aside"); });
  m.before(ScriptedMachine::Op::kPutBack, "A.TXT", [&] {
    log.push_back("A put back");
    // Creates a new A.TXT while the real one is set aside, so put_back finds the name in use and
    // must fail without overwriting it.
    tree.file("A.TXT", "taken");
  });
  platform::AsideFile a;
  ASSERT_EQ(m.files().set_aside("C:\\A.TXT", a), 0);
  // Setting A.TXT aside matches the operation of one step and the path of the other, but both of
  // neither.
  EXPECT_TRUE(log.empty());
  EXPECT_NE(m.files().put_back(a), 0);  // the step took the name
  EXPECT_EQ(tree.read("A.TXT"), "taken");
  platform::AsideFile b;
  ASSERT_EQ(m.files().set_aside("C:\\B.TXT", b), 0);
  ASSERT_EQ(m.files().put_back(b), 0);
  // A second matching call: the log below still holds "B set aside" once.
  ASSERT_EQ(m.files().set_aside("C:\\B.TXT", b), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"A put back", "B set aside"}));
}

TEST(Keys, ScanCodesFollowTheKeyboardRows) {
  // Within a row the codes run on from the first key: 'q' is 16, 'w' 17, and so on to 'p' at 25.
  const struct { const char* keys; int first_scan; } rows[] = {
      {"1234567890", 2}, {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  for (auto r : rows) {
    std::string text = r.keys;
    for (size_t i = 0; i < text.size(); ++i) {
      Keystroke k = platform::key_char(text[i]);
      EXPECT_EQ(k.scan, r.first_scan + static_cast<int>(i)) << text[i];
      EXPECT_EQ(k.ch, static_cast<uint8_t>(text[i]));
      char upper = static_cast<char>(toupper(text[i]));
      // Shift changes the character but not the key, so a capital has the scan code of its small
      // letter.
      EXPECT_EQ(platform::key_char(upper).scan, k.scan) << upper;
    }
  }
  std::vector<Keystroke> typed = test::keys("g q\\");
  ASSERT_EQ(typed.size(), 4u);
  EXPECT_TRUE(same(typed[1], platform::key_space()));
  EXPECT_EQ(typed[3].scan, 43);
}

TEST(Keys, SpecialKeys) {
  // Extended keys carry the character 0xE0 and function keys 0. F1 to F10 run from 59 to 68, but
  // F11 and F12 do not follow on: they are 133 and 134.
  const struct { Keystroke k; int scan, ch; } cases[] = {
      {platform::key_enter(), 28, 13},      {platform::key_esc(), 1, 27},
      {platform::key_tab(), 15, 9},         {platform::key_backspace(), 14, 8},
      {platform::key_up(), 72, 0xE0},       {platform::key_down(), 80, 0xE0},
      {platform::key_left(), 75, 0xE0},     {platform::key_right(), 77, 0xE0},
      {platform::key_home(), 71, 0xE0},     {platform::key_end(), 79, 0xE0},
      {platform::key_page_up(), 73, 0xE0},  {platform::key_page_down(), 81, 0xE0},
      {platform::key_insert(), 82, 0xE0},   {platform::key_delete(), 83, 0xE0},
      {platform::key_function(1), 59, 0},   {platform::key_function(10), 68, 0},
      {platform::key_function(11), 133, 0}, {platform::key_function(12), 134, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(c.k.scan, c.scan);
    EXPECT_EQ(c.k.ch, c.ch) << c.scan;
  }
}

}  // namespace
