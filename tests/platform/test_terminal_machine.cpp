#include "platform/terminal_machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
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
  void show() { paint(); }
  void take_key() { key_taken(); }
  using TerminalMachine::notices;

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
    tree_.file("two/partner.txt", "bytes");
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
  ASSERT_EQ(machine_.files().find_first("C:\\*.*", platform::kAttrDirectory, entry), 0);
  machine_.advance(5ms);
  ASSERT_EQ(machine_.files().find_next(entry), 0);
  EXPECT_EQ(machine_.painted(), "") << "painted before the interval had passed";
  machine_.advance(10ms);
  ASSERT_EQ(machine_.files().find_next(entry), 0);
  EXPECT_NE(machine_.painted().find("bbbbbb"), std::string::npos);
  machine_.advance(20ms);
  machine_.files().find_next(entry);
  EXPECT_EQ(machine_.painted(), "") << "painted again with nothing new";
}

TEST_F(TerminalMachineTest, EveryFileServiceMakesAPaintThatIsDue) {
  int handle = -1;
  ASSERT_EQ(machine_.files().open_read("C:\\COPY.TXT", handle), 0);
  char buffer[8];
  FileIdentity identity;
  FindData entry;
  const std::vector<std::pair<const char*, std::function<void()>>> services = {
      {"find_first", [&] { machine_.files().find_first("C:\\*.*", platform::kAttrDirectory, entry); }},
      {"find_next", [&] { machine_.files().find_next(entry); }},
      {"open_read", [&] {
         int other = -1;
         machine_.files().open_read("C:\\COPY.TXT", other);
         machine_.files().close(other);
       }},
      {"read", [&] { machine_.files().read(handle, buffer, sizeof buffer); }},
      {"seek", [&] { machine_.files().seek(handle, 0); }},
      {"identify", [&] { machine_.files().identify(handle, identity); }},
      {"identify_path", [&] { machine_.files().identify_path("C:\\COPY.TXT", identity); }},
      {"hold_directories", [&] { machine_.files().hold_directories(false); }},
      {"get_current_dir", [&] { machine_.files().get_current_dir(buffer, sizeof buffer); }},
      {"close", [&] { machine_.files().close(handle); }},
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
  ASSERT_EQ(machine_.files().find_first("C:\\*.*", platform::kAttrDirectory, entry), 0);
  EXPECT_NE(machine_.painted().find("needs a terminal of at least 80x24 (now 60x20)"), std::string::npos);
}

// Before a wait whose length nobody knows, and before a copy leaves its
// name, what the program wrote is painted at once.
TEST_F(TerminalMachineTest, ReadAheadAndSetAsidePaintAtOnce) {
  const char* dirs[] = {"C:\\ONE", "C:\\TWO"};
  AsideFile aside;
  const std::vector<std::pair<const char*, std::function<void()>>> waits = {
      {"read_ahead", [&] {
         machine_.files().hold_directories(true);
         machine_.files().read_ahead(dirs, 2, 0);
       }},
      {"set_aside", [&] { ASSERT_EQ(machine_.files().set_aside("C:\\COPY.TXT", aside), 0); }},
  };
  for (const auto& [name, call] : waits) {
    SCOPED_TRACE(name);
    machine_.advance(20ms);
    write_held(machine_);
    call();
    EXPECT_NE(machine_.painted().find("bbbbbb"), std::string::npos);
  }
  EXPECT_EQ(machine_.files().put_back(aside), 0);
}

// What a terminal of `size` shows below the screen after the bytes, each
// row without its trailing blanks, and the title: cursor positioning and
// text, one cell a character; colours and modes pass.
struct Shown {
  std::vector<std::string> rows;
  std::string title;
};

Shown shown_after(const std::string& bytes, TerminalSize size) {
  std::vector<std::vector<std::string>> cells(static_cast<size_t>(size.rows),
                                              std::vector<std::string>(static_cast<size_t>(size.columns), " "));
  Shown shown;
  int row = 1, column = 1;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = bytes[i];
    if (b == 0x1b && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      if (bytes[end] == 'H') std::sscanf(bytes.substr(i + 2, end - i - 2).c_str(), "%d;%d", &row, &column);
      i = end + 1;
    } else if (b == 0x1b && bytes[i + 1] == ']') {
      size_t end = bytes.find("\x1b\\", i);
      shown.title = bytes.substr(i + 4, end - i - 4);
      i = end + 2;
    } else if (b == 0x1b) {
      i += 3;  // a character set
    } else if (b < 0x20) {
      ++i;
    } else {
      size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
      if (row <= size.rows && column <= size.columns) cells[row - 1][column - 1] = bytes.substr(i, n);
      ++column;
      i += n;
    }
  }
  for (int r = platform::ConsoleDevice::kRows + 1; r <= size.rows; ++r) {
    std::string text;
    for (const std::string& cell : cells[r - 1]) text += cell;
    text.erase(text.find_last_not_of(' ') + 1);
    shown.rows.push_back(text);
  }
  return shown;
}

class Utf8Locale {
 public:
  Utf8Locale() : saved_(std::setlocale(LC_CTYPE, nullptr)) { ok_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr; }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_;
};

std::string padded(const std::string& left, const std::string& right, int columns = 80) {
  return left + std::string(static_cast<size_t>(columns) - left.size() - right.size(), ' ') + right;
}

// A pair's copy first, its partner next, the place after them or at the
// end of the last row; the notices since the last key before them all.
TEST_F(TerminalMachineTest, TheRowsBelowTheScreenHoldTheCopyItsPartnerAndThePlace) {
  const std::string copy = "C: " + tree_.root() + "/copy.txt";
  const std::string partner = "C: " + tree_.root() + "/two/partner.txt";
  const std::string notice = "futago: 10,000 pairs: the limit";
  const std::string place = "pair 3 of 120";
  struct Case {
    TerminalSize size;
    bool with_notice;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {{80, 25}, false, {}},
      {{80, 26}, false, {padded(copy, place)}},
      {{80, 27}, false, {copy, padded(partner, place)}},
      {{80, 30}, false, {copy, partner, place, "", ""}},
      {{80, 26}, true, {padded(notice, place)}},
      {{80, 27}, true, {notice, padded(copy, place)}},
      {{80, 30}, true, {notice, copy, partner, place, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.rows) + (c.with_notice ? " rows, a notice" : " rows"));
    machine_.focus_on_pair("C:\\COPY.TXT", "C:\\TWO\\PARTNER.TXT", place.c_str());
    if (c.with_notice) machine_.notice("10,000 pairs: the limit");
    machine_.resize(c.size);
    machine_.show();
    Shown shown = shown_after(machine_.painted(), c.size);
    EXPECT_EQ(shown.rows, c.rows);
    EXPECT_EQ(shown.title, c.with_notice ? notice : copy);
    machine_.take_key();
  }
  // The next key takes the notice away; a directory has no partner and no
  // place, and the rows they held are blanked.
  machine_.show();
  EXPECT_EQ(shown_after(machine_.painted(), {80, 30}).rows,
            (std::vector<std::string>{copy, partner, place, "", ""}));
  machine_.focus_on("C:\\ONE");
  machine_.show();
  std::string painted = machine_.painted();
  EXPECT_NE(painted.find("\x1b[27;1H" + std::string(80, ' ')), std::string::npos);
  EXPECT_NE(painted.find("\x1b[28;1H" + std::string(80, ' ')), std::string::npos);
  EXPECT_EQ(shown_after(painted, {80, 30}).rows[0], "C: " + tree_.root() + "/one");
}

// A host path too wide for the row keeps its file name: it is shortened in
// its middle, the place still at the row's end.
TEST_F(TerminalMachineTest, APathTooWideIsShortenedInItsMiddle) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::string dir(70, 'd');
  tree_.file(dir + "/a really long file name.txt", "bytes");
  FindData entry;
  ASSERT_EQ(machine_.files().find_first("C:\\DDDDDD~1\\*.*", 7, entry), 0);
  const std::string path = std::string("C:\\DDDDDD~1\\") + entry.name;
  // On one row the place ends it; on two the copy's row is the path alone.
  const std::string name = "/a really long file name.txt";
  for (TerminalSize size : {TerminalSize{80, 26}, TerminalSize{100, 27}}) {
    SCOPED_TRACE(size.columns);
    machine_.focus_on_pair(path.c_str(), "C:\\COPY.TXT", "pair 1 of 1");
    machine_.resize(size);
    machine_.show();
    Shown shown = shown_after(machine_.painted(), size);
    const std::string& row = shown.rows[0];
    EXPECT_EQ(shown.title, "C: " + tree_.root() + "/" + dir + name);
    const std::string end = size.rows == 26 ? name + " pair 1 of 1" : name;
    EXPECT_EQ(row.compare(0, 4, "C: /"), 0) << row;
    EXPECT_EQ(row.size() - 2, static_cast<size_t>(size.columns)) << row;  // the ellipsis: 3 bytes, 1 cell
    EXPECT_NE(row.find("\u2026d"), std::string::npos) << row;
    EXPECT_EQ(row.compare(row.size() - end.size(), end.size(), end), 0) << row;
  }
}

// While a box is shown its meaning comes first below the screen, before
// the focus's own rows; the title keeps the host path.
TEST_F(TerminalMachineTest, ABoxsMeaningComesFirstBelowTheScreenUntilTheNextFocus) {
  const TerminalSize size{80, 27};
  auto look = [&] {
    machine_.resize(size);
    machine_.show();
    return shown_after(machine_.painted(), size);
  };
  const std::string report(platform::gloss_text(platform::Gloss::kNoDuplicates));
  const std::string one = "C: " + tree_.root() + "/one";
  machine_.focus_on("C:\\ONE");
  machine_.gloss(platform::Gloss::kNoDuplicates);
  Shown shown = look();
  EXPECT_EQ(shown.rows, (std::vector<std::string>{report, one}));
  EXPECT_EQ(shown.title, one);
  machine_.take_key();  // a key the report drops
  machine_.show();
  EXPECT_EQ(machine_.painted(), "") << "a dropped key changed the rows below";
  // A notice comes first until the next key.
  machine_.notice("12 files could not be read");
  EXPECT_EQ(look().rows, (std::vector<std::string>{"futago: 12 files could not be read", report}));
  machine_.take_key();
  EXPECT_EQ(look().rows, (std::vector<std::string>{report, one}));
  machine_.focus_on("C:\\TWO");
  shown = look();
  EXPECT_EQ(shown.rows, (std::vector<std::string>{"C: " + tree_.root() + "/two", ""}));
  // At a pair the box's meaning takes the place's room; the pair's focus
  // ends the box too.
  const std::string copy = "C: " + tree_.root() + "/copy.txt";
  machine_.focus_on_pair("C:\\COPY.TXT", "C:\\ONE", "pair 1 of 1");
  const std::string prompt(platform::gloss_text(platform::Gloss::kDeletePrompt));
  machine_.gloss(platform::Gloss::kDeletePrompt);
  EXPECT_EQ(look().rows, (std::vector<std::string>{prompt, copy}));
  machine_.focus_on_pair("C:\\COPY.TXT", "C:\\ONE", "pair 1 of 1");
  EXPECT_EQ(look().rows, (std::vector<std::string>{copy, padded(one, "pair 1 of 1")}));
}

// A box before anything was focused (the start-up banner) leaves the
// terminal's title as it was.
TEST_F(TerminalMachineTest, ABoxAtStartUpKeepsTheTerminalsTitle) {
  machine_.resize({80, 26});
  machine_.gloss(platform::Gloss::kStartup);
  machine_.show();
  std::string painted = machine_.painted();
  EXPECT_EQ(shown_after(painted, {80, 26}).rows[0], platform::gloss_text(platform::Gloss::kStartup));
  EXPECT_EQ(painted.find("\x1b]2;"), std::string::npos) << painted;
}

TEST_F(TerminalMachineTest, NoMeaningForAReaderOfJapanese) {
  machine_.show_glosses(false);
  machine_.resize({80, 27});
  machine_.focus_on("C:\\ONE");
  machine_.gloss(platform::Gloss::kDeletePrompt);
  machine_.show();
  EXPECT_EQ(shown_after(machine_.painted(), {80, 27}).rows,
            (std::vector<std::string>{"C: " + tree_.root() + "/one", ""}));
}

TEST_F(TerminalMachineTest, ADriveOfTooManyDirectoriesIsNamedWithItsHostDirectoryAmongTheNotices) {
  machine_.drive_too_large("C:");
  EXPECT_EQ(machine_.notices(), std::vector<std::string>{platform::too_many_directories_line("C:", tree_.root())});
}

}  // namespace
