/*
 * Works out by arithmetic which marks a search would be showing, and draws a given state at two
 * fixed columns. A query finds the latest multiple-of-ten draw up to a step, then weighs its
 * position against the last recorded comparison. The later one wins, so comparisons must be
 * recorded before the query.
 */
#include "search/activity_marks.h"

#include "console/output.h"

namespace {

void mark_at(int column, const char* coloured) {
  goto_xy(column, 2);
  con_printf("%s", coloured);
}

// Multiples of twenty show the plain marks, the other multiples of ten the
// swapped ones.
Marks marks_for_tens(int n) { return n % 20 == 0 ? Marks::kPlain : Marks::kSwapped; }

}  // namespace

void show_marks(Marks m) {
  switch (m) {
    case Marks::kPlain:
      mark_at(38, "\e[33m●\e[0m");
      mark_at(42, "\e[32m○\e[0m");
      break;
    case Marks::kSwapped:
      mark_at(38, "\e[32m○\e[0m");
      mark_at(42, "\e[33m●\e[0m");
      break;
    case Marks::kRed:
      mark_at(38, "\e[31m●\e[0m");
      mark_at(42, "\e[31m●\e[0m");
      break;
  }
}

PairMarks::Draw PairMarks::last_tens(int i, int j) const {
  if (j + 1 >= 10) {
    int n = (j + 1) / 10 * 10;
    return {position(i, n - 1, 0), marks_for_tens(n)};
  }
  if ((i + 1) % 10 == 0) return {position(i, -1, 0), marks_for_tens(i + 1)};
  // With nt_ = 25, i = 3 and j = 4, row 2 drew last at n = 20: plain.
  if (i >= 1 && nt_ >= 10) {
    int n = nt_ / 10 * 10;
    return {position(i - 1, n - 1, 0), marks_for_tens(n)};
  }
  // Here nt_ is below ten, so only source rows draw.
  if (i >= 10) {
    int n = i / 10 * 10;
    return {position(n - 1, -1, 0), marks_for_tens(n)};
  }
  return {-1, Marks::kPlain};
}

Marks PairMarks::latest(Draw tens) const {
  // Comparisons have odd positions and draws even ones, so they tie only at -1, when neither has
  // happened.
  if (compared_at_ > tens.at) return Marks::kPlain;
  return tens.at >= 0 ? tens.marks : before_;
}

Marks PairMarks::before_opening(int i, int j) const { return latest(last_tens(i, j)); }

Marks PairMarks::at_end() const {
  if (ns_ == 0) return before_;
  return latest(last_tens(ns_ - 1, nt_ - 1));
}
