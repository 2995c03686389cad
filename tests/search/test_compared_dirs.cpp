/*
 * Calls show_compared_dirs inside one main-screen session and reads the resulting text and colours
 * back from the scripted screen. The cases share the global pane state, so marks carry over from
 * one call to the next unless cleared. Both panes' cursor and top must end at 0, however far a
 * case scrolled.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue/dir_lists.h"
#include "search/reference_search.h"
#include "search/search_session.h"
#include "state/shared_state.h"
#include "support/session.h"

namespace {

using platform::ScriptedMachine;
using test::TempTree;

// The last part of directory k's path, which its pane line shows.
std::string dir_name(int side, int k) {
  char path[256];
  read_dir_path(side, k, path, sizeof path);
  std::string p = path;
  // A path without a backslash comes back whole, since npos + 1 wraps to 0.
  return p.substr(p.rfind('\\') + 1);
}

// The expected top keeps three directories above the compared one, within 0 to 25 (40 directories
// less 15 rows): 20 gives 17, 28 gives 25.
struct WindowCase {
  int compared;
  int top;
};

// A list of 40 directories on the source side, of 4 on the target side (on
// drive D).
TEST(ShowComparedDirs, PlacesTheComparedDirectoryAndRestoresTheView) {
  TempTree c;
  // 39 directories, as the root is entry 0 and makes 40.
  for (int i = 1; i < 40; ++i) c.dir("D" + std::to_string(100 + i));
  TempTree d;
  for (const char* n : {"X1", "X2", "X3"}) d.dir(n);
  ScriptedMachine::Options o = test::drive_c(c);
  o.drives['D'] = d.root();
  ScriptedMachine m(o);
  const WindowCase cases[] = {{1, 0}, {2, 0}, {3, 0}, {10, 7}, {20, 17}, {28, 25}, {29, 25}, {38, 25}, {39, 25}};
  test::at_main_screen(m, [&] {
    ASSERT_EQ(pane[kSource].count, 40);
    std::string untouched = test::text(m, 43, 8, 34);  // below the short list
    test::switch_to_drive_d(kTarget);
    ASSERT_EQ(pane[kTarget].count, 4);
    pane[kSource].marks[5] = 1;
    pane[kTarget].marks[3] = 1;
    pane[kSource].cursor = 0;
    for (const WindowCase& w : cases) {
      pane[kSource].marks[w.compared] = 1;
      show_compared_dirs(w.compared, 3);
      for (int i = 0; i < 15; ++i) {
        int k = w.top + i;
        SCOPED_TRACE("compared " + std::to_string(w.compared) + ", row " + std::to_string(4 + i));
        EXPECT_NE(test::text(m, 5, 4 + i, 34).find(dir_name(kSource, k)), std::string::npos);
        // Mark 5 stays set, so with 3 compared, row 9 must show 44 and row 7 must show 46.
        int bg = k == w.compared ? 46 : pane[kSource].marks[k] ? 44 : 0;
        int fg = bg ? 0 : 34;
        EXPECT_TRUE(test::cell_colour(m, 10, 4 + i, fg, bg));
      }
      // Left set, this mark would colour a row in later cases.
      pane[kSource].marks[w.compared] = 0;
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_NE(test::text(m, 43, 4 + i, 34).find(dir_name(kTarget, i)), std::string::npos);
      EXPECT_TRUE(test::cell_colour(m, 48, 4 + i, i == 3 ? 0 : 34, i == 3 ? 46 : 0));
    }
    EXPECT_EQ(test::text(m, 43, 8, 34), untouched);
    // A compared directory that is not marked shows in blue letters.
    show_compared_dirs(7, 0);
    EXPECT_TRUE(test::cell_colour(m, 10, 4 + 7, 34, 0));
    EXPECT_TRUE(test::cell_colour(m, 48, 4, 34, 0));
    EXPECT_EQ(pane[kSource].cursor, 0);
    EXPECT_EQ(pane[kSource].top, 0);
    EXPECT_EQ(pane[kTarget].cursor, 0);
    EXPECT_EQ(pane[kTarget].top, 0);
  });
}

}  // namespace
