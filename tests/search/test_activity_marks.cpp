// Where the activity marks stand, worked out, against drawing every mark of
// a pair of directories in order.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "search/activity_marks.h"

namespace {

// The marks after show_busy_marks(n), given those before it.
Marks after(int n, Marks before) {
  if (n == 0 || n % 20 == 0) return Marks::kPlain;
  if (n % 10 == 0) return Marks::kSwapped;
  return before;
}

TEST(PairMarks, AgreeWithEveryMarkDrawnInOrder) {
  std::mt19937 rng(7);
  for (int ns : {0, 1, 3, 9, 10, 11, 19, 20, 21, 35}) {
    for (int nt : {0, 1, 4, 9, 10, 12, 20, 29, 41}) {
      for (Marks start : {Marks::kPlain, Marks::kSwapped}) {
        for (int density : {0, 5, 50}) {
          PairMarks worked(ns, nt, start);
          Marks drawn = start;
          for (int i = 0; i < ns; ++i) {
            drawn = after(i + 1, drawn);
            for (int j = 0; j < nt; ++j) {
              drawn = after(j + 1, drawn);
              ASSERT_EQ(worked.before_opening(i, j), drawn) << ns << "x" << nt << " at " << i << "," << j;
              if (static_cast<int>(rng() % 100) < density) {
                worked.compared(i, j);
                drawn = Marks::kPlain;  // red, then plain again
              }
            }
          }
          EXPECT_EQ(worked.at_end(), drawn) << ns << "x" << nt << " density " << density;
        }
      }
    }
  }
}

}  // namespace
