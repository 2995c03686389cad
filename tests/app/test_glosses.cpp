// Whole sessions: the machine is told which box the screen shows while the
// program waits on it, and that no box is shown once the cursor names a
// directory or a copy again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/session.h"

namespace {

using namespace platform;

// At the program's next wait for a key, the box in force is `kind`.
void expect_at_wait(ScriptedMachine& m, Gloss kind, const char* what) {
  m.action([&m, kind, what] { EXPECT_EQ(m.current_gloss(), kind) << what; });
}

// Sends the key, then checks the box in force at the next wait.
void press(ScriptedMachine& m, Keystroke key, Gloss kind, const char* what) {
  m.key(key);
  expect_at_wait(m, kind, what);
}

TEST(Glosses, TheMainScreensBoxes) {
  test::TempTree c;
  c.file("A/X.TXT", "one");
  c.file("B/Y.TXT", "two");
  test::TempTree d;
  ScriptedMachine::Options o = test::drive_c(c);
  o.drives['D'] = d.root();
  ScriptedMachine m(o);
  m.action([&m] {
    EXPECT_EQ(m.gloss_log(), (std::vector<Gloss>{Gloss::kStartup, Gloss::kDirectoryScan}));
    EXPECT_EQ(m.current_gloss(), Gloss::kNone) << "the main screen";
  });
  press(m, key_char('h'), Gloss::kMainHelp, "help");
  press(m, key_enter(), Gloss::kNone, "the main screen after help");
  press(m, key_char('g'), Gloss::kSourceNotSelected, "nothing marked");
  press(m, key_enter(), Gloss::kNone, "the main screen after the report");
  m.keys({key_down(), key_space(), key_tab()});  // A as the source
  press(m, key_char('g'), Gloss::kTargetNotSelected, "no target");
  m.keys({key_enter(), key_down(), key_space()});  // A as the target
  press(m, key_char('g'), Gloss::kNoDuplicates, "A alone against itself");
  press(m, key_enter(), Gloss::kNone, "the main screen after the search");
  m.key(key_space());  // B as a target too: A on both sides among others
  press(m, key_char('g'), Gloss::kSameDirectory, "A on both sides with B");
  press(m, key_enter(), Gloss::kNoDuplicates, "the report that follows it");
  press(m, key_enter(), Gloss::kNone, "the main screen");
  press(m, key_char('l'), Gloss::kDriveDialog, "the drive dialog");
  press(m, key_esc(), Gloss::kNone, "the drive kept");
  m.key(key_char('l'));
  m.key(key_char('d'));
  m.action([&m] {
    EXPECT_EQ(m.gloss_log().back(), Gloss::kDirectoryScan) << "the new drive's scan";
    EXPECT_EQ(m.current_gloss(), Gloss::kNone) << "the main screen on D:";
  });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
}

// S\A.TXT and its copy S\T\A2.TXT, S against T, the target copy marked.
TEST(Glosses, TheResultScreensBoxes) {
  test::TempTree c;
  c.file("S/A.TXT", "same bytes");
  c.file("S/T/A2.TXT", "same bytes");
  ScriptedMachine m(test::drive_c(c));
  m.fail(ScriptedMachine::Op::kDelete, "A2.TXT", kDosAccessDenied, 1);
  m.keys({key_down(), key_space(), key_tab(), key_down(), key_down(), key_space(), key_tab()});
  press(m, key_char('g'), Gloss::kNone, "the result screen");
  press(m, key_char('h'), Gloss::kResultHelp, "help");
  press(m, key_enter(), Gloss::kNone, "the result screen after help");
  press(m, key_char('d'), Gloss::kNothingToDelete, "nothing marked");
  press(m, key_enter(), Gloss::kNone, "the result screen after the report");
  m.keys({key_right(), key_space()});
  press(m, key_char('d'), Gloss::kDeletePrompt, "the prompt");
  press(m, key_char('n'), Gloss::kNone, "the copy kept");
  m.key(key_char('d'));
  press(m, key_char('y'), Gloss::kDeleteFailed, "the deletion refused");
  press(m, key_enter(), Gloss::kNone, "the result screen after the failure");
  m.key(key_char('d'));
  press(m, key_char('y'), Gloss::kSearchAgain, "no pair left");
  // The search that follows the answer shows no box.
  m.action([&m] {
    m.before(ScriptedMachine::Op::kFind, "C:\\S",
             [&m] { EXPECT_EQ(m.current_gloss(), Gloss::kNone) << "the search after the question"; });
  });
  press(m, key_char('y'), Gloss::kNoDuplicates, "the search again");
  m.keys({key_enter(), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(c.exists("S/T/A2.TXT"));
}

TEST(Glosses, UnderAllEachFurtherCopyIsNamedAsBeingDeleted) {
  test::TempTree c;
  c.file("S/A.TXT", "alpha");
  c.file("S/B.TXT", "bravo!");
  c.file("S/T/A2.TXT", "alpha");
  c.file("S/T/B2.TXT", "bravo!");
  ScriptedMachine m(test::drive_c(c));
  m.keys({key_down(), key_space(), key_tab(), key_down(), key_down(), key_space(), key_tab(), key_char('g')});
  m.keys({key_right(), key_home(), key_char('d')});
  press(m, key_char('a'), Gloss::kSearchAgain, "both copies deleted");
  m.action([&m] {
    std::vector<Gloss> walk(m.gloss_log().end() - 3, m.gloss_log().end());
    EXPECT_EQ(walk, (std::vector<Gloss>{Gloss::kDeletePrompt, Gloss::kDeletingAll, Gloss::kSearchAgain}));
  });
  m.keys({key_char('n'), key_esc()});
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_FALSE(c.exists("S/T/B2.TXT"));
}

// The drive changed to, not the start drive, is named.
TEST(Glosses, ADriveOfTooManyDirectoriesIsNamedForTheMachine) {
  test::TempTree c;
  test::TempTree d;
  for (int k = 1; k <= 1024; ++k) {
    char name[16];
    snprintf(name, sizeof name, "D%04d", k);
    d.dir(name);
  }
  ScriptedMachine::Options o = test::drive_c(c);
  o.drives['D'] = d.root();
  ScriptedMachine m(o);
  m.key(key_char('l'));
  press(m, key_char('d'), Gloss::kTooManyDirectories, "the report");
  m.key(key_enter());
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_EQ(m.drives_too_large(), std::vector<std::string>{"D:"});
}

}  // namespace
