// The drive change dialog, opened with L on the main screen of a scripted
// session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue_helpers.h"
#include "catalogue/drive_dialog.h"
#include "support/session.h"

namespace {

using namespace platform;

// Reads the area the dialog covers: rows 10 to 15, 14 columns wide from its left frame.
std::vector<std::string> box_rows(const ScriptedMachine& m, int column) {
  std::vector<std::string> rows;
  for (int row = 10; row <= 15; ++row) rows.push_back(test::text(m, column, row, 14));
  return rows;
}

// The drive must be two characters, such as C:, to fill the 12 columns between the frames.
std::vector<std::string> expected_box(const std::string& drive) {
  return {"┌────────────┐", "│ Drive 変更 │", "│            │",
          "│ 中止:[ESC] │", "│  " + drive + " --> ?  │", "└────────────┘"};
}

// Searches all output so far, not the screen, so a progress box that has since been overwritten
// still counts. The session's start makes one scan, so a result of 1 means that nothing was
// scanned again.
int scans(const ScriptedMachine& m) {
  const std::string box = "\x05 " + test::sjis("ディレクトリサーチ") + " \x05";
  int n = 0;
  for (size_t at = m.output().find(box); at != std::string::npos; at = m.output().find(box, at + 1)) ++n;
  return n;
}

struct Drives {
  test::TempTree c, d;
  ScriptedMachine::Options options() const {
    ScriptedMachine::Options o = test::drive_c(c);
    o.drives['D'] = d.root();
    return o;
  }
};

TEST(DriveDialog, OverTheSourcePaneWaitsForALetterOrEsc) {
  Drives drives;
  drives.c.dir("A");
  ScriptedMachine m(drives.options());
  std::vector<std::string> shown, after_other_keys;
  std::string edges;
  bool title_yellow = false, cancel_red = false;
  m.key(key_char('L'));
  m.action([&] {
    shown = box_rows(m, 15);
    // The box fills columns 15 to 28, so 14 and 29 are the cells just outside it.
    edges = test::text(m, 14, 10, 1) + test::text(m, 29, 10, 1);
    title_yellow = test::cell_colour(m, 17, 11, 0, 43) && test::cell_colour(m, 26, 11, 0, 43);
    cancel_red = test::cell_colour(m, 17, 13, 31, 0) && !test::cell_colour(m, 16, 13, 31, 0);
  });
  // None of these is a letter or Esc, so the box must stay as it was, and neither the pane's
  // cursor nor the focus may move behind it.
  m.keys({key_enter(), key_space(), key_up(), key_down(), key_left(), key_char('5'), key_function(1),
          key_tab(), key_home()});
  m.action([&] {
    after_other_keys = box_rows(m, 15);
    EXPECT_EQ(pane[kSource].cursor, 0);
    EXPECT_EQ(current_side, kSource);
  });
  m.key(key_esc());
  m.action([&] {
    EXPECT_STREQ(pane[kSource].drive, "C:");
    EXPECT_EQ(scans(m), 1);
  });
  // The first Esc closed only the dialog; this one leaves the main screen.
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_EQ(shown, expected_box("C:"));
  EXPECT_EQ(edges, "  ");
  EXPECT_TRUE(title_yellow);
  EXPECT_TRUE(cancel_red);
  EXPECT_EQ(after_other_keys, shown);
}

TEST(DriveDialog, OverTheTargetPaneShowsTheTargetDrive) {
  Drives drives;
  ScriptedMachine m(drives.options());
  std::vector<std::string> shown;
  // Right moves the focus to the target pane, L and D put drive D there, and the second L opens
  // the dialog again.
  m.keys({key_right(), key_char('L'), key_char('D'), key_char('L')});
  m.action([&] { shown = box_rows(m, 53); });
  m.key(key_char('D'));  // its own drive: as Esc
  m.action([&] {
    EXPECT_STREQ(pane[kTarget].drive, "D:");
    // One scan at the start and one for the change to D; choosing D again adds none.
    EXPECT_EQ(scans(m), 2);
    EXPECT_STREQ(pane[kSource].drive, "C:");
  });
  m.keys({key_char('L'), key_char('Q')});  // no such drive: its root alone
  m.action([&] {
    EXPECT_STREQ(pane[kTarget].drive, "Q:");
    EXPECT_EQ(pane[kTarget].count, 1);
    EXPECT_EQ(test::text(m, 43, 4, 34), test::padded("Q:\\"));
  });
  m.key(key_esc());
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_EQ(shown, expected_box("D:"));
}

}  // namespace
