#include "platform/terminal_machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/expanded_memory.h"
#include "platform/gloss.h"
#include "support/temp_tree.h"

namespace {

using namespace std::chrono_literals;
using platform::AsideFile;
using platform::FileIdentity;
using platform::FindData;
using platform::TerminalSize;

// A terminal machine on a clock that moves only when told, painting into a
// string; a drive C: with two directories and a file.
class PaintedMachine final : public platform::TerminalMachine {
 public:
  explicit PaintedMachine(const std::string& root)
      : TerminalMachine({{'C', root}}, root, platform::ExpandedMemory::kDefaultKib, platform::ColourMode::kTerminal,
                        platform::Codeset::kUtf8, {80, 25}) {}

  void advance(Clock::duration d) { clock_ += d; }
  void resize(TerminalSize size) {
    size_ = size;
    repaint_ = true;
  }
  // What was painted since the last look.
  std::string painted() { return std::exchange(painted_, {}); }
  void write(const std::string& text) { console_write(text.data(), text.size()); }
  using TerminalMachine::key_taken;
  using TerminalMachine::notices;
  using TerminalMachine::paint;

  platform::Keystroke read_keystroke() override { std::abort(); }
  void flush_keyboard() override {}
  platform::TimeOfDay time_of_day() override { return {}; }
  void idle() override {}
  [[noreturn]] void terminate(int) override { std::abort(); }

 private:
  Clock::time_point now() override { return clock_; }
  void write_terminal(std::string_view bytes) override { painted_ += bytes; }
  bool repaint_pending() override { return repaint_; }
  bool take_repaint_request() override { return std::exchange(repaint_, false); }
  TerminalSize terminal_size() override { return size_; }

  Clock::time_point clock_ = Clock::time_point{} + 1h;
  std::string painted_;
  TerminalSize size_{80, 25};
  bool repaint_ = false;
};

class TerminalMachineTest : public ::testing::Test {
 protected:
  TerminalMachineTest() {
    tree_.dir("one");
    tree_.dir("two");
    tree_.file("copy.txt", "bytes");
  }

  test::TempTree tree_;
  PaintedMachine machine_{tree_.root()};
};

// Written straight after a paint: held back by the interval.
void write_held(PaintedMachine& m) {
  m.write("\x1b[1;1Haaaaaa");
  ASSERT_NE(m.painted().find("aaaaaa"), std::string::npos);
  m.advance(5ms);
  m.write("\x1b[1;1Hbbbbbb");
  ASSERT_EQ(m.painted(), "");
}

TEST_F(TerminalMachineTest, WhatWasWrittenLastIsPaintedWhileTheProgramReadsDirectories) {
  write_held(machine_);
  FindData entry;
  ASSERT_EQ(machine_.find_first("C:\\*.*", platform::kAttrDirectory, entry), 0);
  machine_.advance(5ms);
  ASSERT_EQ(machine_.find_next(entry), 0);
  EXPECT_EQ(machine_.painted(), "") << "painted before the interval had passed";
  machine_.advance(10ms);
  ASSERT_EQ(machine_.find_next(entry), 0);
  EXPECT_NE(machine_.painted().find("bbbbbb"), std::string::npos);
  machine_.advance(20ms);
  machine_.find_next(entry);
  EXPECT_EQ(machine_.painted(), "") << "painted again with nothing new";
}

TEST_F(TerminalMachineTest, EveryFileServiceMakesAPaintThatIsDue) {
  int handle = -1;
  ASSERT_EQ(machine_.open_read("C:\\COPY.TXT", handle), 0);
  char buffer[8];
  FileIdentity identity;
  FindData entry;
  const std::vector<std::pair<const char*, std::function<void()>>> services = {
      {"find_first", [&] { machine_.find_first("C:\\*.*", platform::kAttrDirectory, entry); }},
      {"find_next", [&] { machine_.find_next(entry); }},
      {"open_read", [&] {
         int other = -1;
         machine_.open_read("C:\\COPY.TXT", other);
         machine_.close(other);
       }},
      {"read", [&] { machine_.read(handle, buffer, sizeof buffer); }},
      {"seek", [&] { machine_.seek(handle, 0); }},
      {"identify", [&] { machine_.identify(handle, identity); }},
      {"identify_path", [&] { machine_.identify_path("C:\\COPY.TXT", identity); }},
      {"hold_directories", [&] { machine_.hold_directories(false); }},
      {"get_current_dir", [&] { machine_.get_current_dir(buffer, sizeof buffer); }},
      {"close", [&] { machine_.close(handle); }},
  };
  for (const auto& [name, call] : services) {
    SCOPED_TRACE(name);
    machine_.advance(20ms);
    write_held(machine_);
    machine_.advance(12ms);
    call();
    EXPECT_NE(machine_.painted().find("bbbbbb"), std::string::npos);
  }
}

// A resize while the program works is painted as soon as a paint may be,
// though nothing new was written.
TEST_F(TerminalMachineTest, AResizeIsPaintedWhileTheProgramReadsDirectories) {
  FindData entry;
  machine_.advance(20ms);
  machine_.resize({60, 20});
  ASSERT_EQ(machine_.find_first("C:\\*.*", platform::kAttrDirectory, entry), 0);
  EXPECT_NE(machine_.painted().find("needs a terminal of at least 80x24 (now 60x20)"), std::string::npos);
}

// Before a wait whose length nobody knows, and before a copy leaves its
// name, what the program wrote is painted at once.
TEST_F(TerminalMachineTest, ReadAheadAndSetAsidePaintAtOnce) {
  const char* dirs[] = {"C:\\ONE", "C:\\TWO"};
  AsideFile aside;
  const std::vector<std::pair<const char*, std::function<void()>>> waits = {
      {"read_ahead", [&] {
         machine_.hold_directories(true);
         machine_.read_ahead(dirs, 2, 0);
       }},
      {"set_aside", [&] { ASSERT_EQ(machine_.set_aside("C:\\COPY.TXT", aside), 0); }},
  };
  for (const auto& [name, call] : waits) {
    SCOPED_TRACE(name);
    machine_.advance(20ms);
    write_held(machine_);
    call();
    EXPECT_NE(machine_.painted().find("bbbbbb"), std::string::npos);
  }
  EXPECT_EQ(machine_.put_back(aside), 0);
}

// A 27-row terminal: what the first row below the screen shows after a
// paint, as sent ("" when it was not painted).
class RowBelowTest : public TerminalMachineTest {
 protected:
  RowBelowTest() {
    machine_.resize({80, 27});
    machine_.paint();
    machine_.painted();
  }
  std::string row_painted() {
    machine_.paint();
    std::string out = machine_.painted();
    const std::string row = "\x1b[26;1H";
    size_t text = out.find(row + std::string(80, ' ') + row);
    if (text == std::string::npos) return "";
    text += 2 * row.size() + 80;
    return out.substr(text, out.find('\x1b', text) - text);
  }
  std::string host(const char* dir) { return "C: " + tree_.root() + "/" + dir; }
};

TEST_F(RowBelowTest, ABoxsMeaningTakesTheRowUntilTheNextFocusTheTitleKeepingTheHostPath) {
  const std::string report(platform::gloss_text(platform::Gloss::kNoDuplicates));
  machine_.focus_on("C:\\ONE");
  EXPECT_EQ(row_painted(), host("one"));
  machine_.gloss(platform::Gloss::kNoDuplicates);
  machine_.paint();
  std::string out = machine_.painted();
  EXPECT_NE(out.find("\x1b[26;1H" + report), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b]2;"), std::string::npos) << "the title changed: " << out;
  machine_.key_taken();  // a key the report drops
  EXPECT_EQ(row_painted(), "") << "the meaning left with a dropped key";
  // A notice comes first until the next key, then the meaning again.
  machine_.notice("12 files could not be read");
  EXPECT_EQ(row_painted(), "futago: 12 files could not be read");
  machine_.key_taken();
  EXPECT_EQ(row_painted(), report);
  machine_.focus_on("C:\\TWO");
  EXPECT_EQ(row_painted(), host("two"));
}

TEST_F(RowBelowTest, NoMeaningForAReaderOfJapanese) {
  machine_.show_glosses(false);
  machine_.focus_on("C:\\ONE");
  EXPECT_EQ(row_painted(), host("one"));
  machine_.gloss(platform::Gloss::kDeletePrompt);
  machine_.paint();
  EXPECT_EQ(machine_.painted().find("delete this file?"), std::string::npos);
}

TEST_F(TerminalMachineTest, ADriveOfTooManyDirectoriesIsNamedWithItsHostDirectoryAmongTheNotices) {
  machine_.drive_too_large("C:");
  EXPECT_EQ(machine_.notices(), std::vector<std::string>{platform::too_many_directories_line("C:", tree_.root())});
}

}  // namespace
