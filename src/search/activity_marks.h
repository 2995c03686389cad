// The two activity marks at the inner ends of the pane headers, and where
// they stand at any point of a search. Step by step, a search would draw
// them for every file n it goes by: the plain marks at 0 and every multiple
// of twenty, the swapped ones at every other multiple of ten, the red ones
// at kComparingFiles, nothing for any other n. The marks shown at a given
// moment follow from the file counts and the comparisons made before it, so
// they are worked out here rather than drawn each time.
#pragma once

#include <cstdint>

// The n that stands for two files being compared: both marks red.
constexpr int kComparingFiles = 9999;

enum class Marks : uint8_t { kPlain, kSwapped, kRed };
// The marks drawn for n = 0, 10 and kComparingFiles.
void show_marks(Marks m);

// One pair of directories, ns source files against nt target files. In
// order, for each source file i: the marks for n = i + 1; then for each
// target file j: the marks for n = j + 1 and, when candidates i and j are
// opened and compared, the red marks and then the plain ones.
class PairMarks {
 public:
  // before: the marks shown when the pair begins.
  PairMarks(int ns, int nt, Marks before) : ns_(ns), nt_(nt), before_(before) {}
  // The marks shown just before candidates i and j are opened.
  Marks before_opening(int i, int j) const;
  // Candidates i and j were opened and compared; calls come in order.
  void compared(int i, int j) { compared_at_ = position(i, j, 1); }
  // The marks shown when the pair is done.
  Marks at_end() const;

 private:
  struct Draw {
    int64_t at;  // -1: none
    Marks marks;
  };
  // Where a step stands in the pair: j = -1 is the marks for i + 1;
  // phase 0 the marks for j + 1, phase 1 the comparison after it.
  int64_t position(int i, int j, int phase) const {
    return ((static_cast<int64_t>(i) * (nt_ + 1)) + (j + 1)) * 2 + phase;
  }
  // The last multiple of ten drawn up to the marks for j + 1 of row i.
  Draw last_tens(int i, int j) const;
  Marks latest(Draw tens) const;

  int ns_, nt_;
  Marks before_;
  int64_t compared_at_ = -1;
};
