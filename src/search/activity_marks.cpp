#include "search/activity_marks.h"

#include <cstring>
#include <string>

#include "platform/machine.h"
#include "search/cross_search.h"

namespace {

// The bytes goto_xy and con_printf send for each state of the marks.
constexpr char kPlainMarks[] = "\e[2;38H\e[33m●\e[0m\e[2;42H\e[32m○\e[0m";
constexpr char kSwappedMarks[] = "\e[2;38H\e[32m○\e[0m\e[2;42H\e[33m●\e[0m";
constexpr char kRedMarks[] = "\e[2;38H\e[31m●\e[0m\e[2;42H\e[31m●\e[0m";

enum Marks { kPlain, kSwapped, kRed, kNone, kKinds };
const char* const kMarkBytes[kKinds] = {kPlainMarks, kSwappedMarks, kRedMarks, ""};

// Writes are made of whole units, from buffers built once, so that the
// console sees the same few writes again and again: up to kRunUnits held
// comparisons followed by one state of the marks, or runs of the two states
// that alternate every ten files.
constexpr int kRunUnits = 16;

struct Writes {
  std::string held_then[kRunUnits + 1][kKinds];  // k comparisons, then marks
  std::string swaps;                              // swapped, plain: kRunUnits times
  size_t swap_unit;
};

const Writes& writes() {
  static const Writes w = [] {
    Writes x;
    std::string comparison = std::string(kRedMarks) + kPlainMarks;
    for (int k = 0; k <= kRunUnits; ++k) {
      for (int m = 0; m < kKinds; ++m) {
        for (int n = 0; n < k; ++n) x.held_then[k][m] += comparison;
        x.held_then[k][m] += kMarkBytes[m];
      }
    }
    x.swap_unit = strlen(kSwappedMarks) + strlen(kPlainMarks);
    for (int n = 0; n < kRunUnits; ++n) x.swaps += std::string(kSwappedMarks) + kPlainMarks;
    return x;
  }();
  return w;
}

std::string* capture = nullptr;

void write(const char* bytes, size_t n) {
  if (capture) {
    capture->append(bytes, n);
  } else if (n > 0) {
    dos::console_write(bytes, n);
  }
}

void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

// The held comparisons, then the marks.
void write_marks(Marks m) {
  const Writes& w = writes();
  while (held_comparisons > kRunUnits) {
    write(w.held_then[kRunUnits][kNone]);
    held_comparisons -= kRunUnits;
  }
  write(w.held_then[held_comparisons][m]);
  held_comparisons = 0;
}

void write_swaps(int pairs) {
  const Writes& w = writes();
  while (pairs > 0) {
    int n = pairs < kRunUnits ? pairs : kRunUnits;
    write(w.swaps.data(), w.swap_unit * static_cast<size_t>(n));
    pairs -= n;
  }
}

}  // namespace

void show_busy_marks(int n) {
  if (n == 0 || n % 20 == 0) {
    write_marks(kPlain);
  } else if (n % 10 == 0) {
    write_marks(kSwapped);
  } else if (n == 9999) {
    write_marks(kRed);
  } else {
    write_held_marks();
  }
}

// Multiples of ten alternate: 10k shows the swapped marks for odd k and the
// plain ones for even k.
void show_busy_marks_for(int first, int last) {
  int k = (first + 9) / 10;
  int end = last / 10;
  if (k > end) return;
  write_marks(k % 2 ? kSwapped : kPlain);
  ++k;
  if (k > end) return;
  if (k % 2 == 0) {
    write_marks(kPlain);
    ++k;
  }
  int pairs = (end - k + 1) / 2;
  write_swaps(pairs);
  if (k + 2 * pairs == end) write_marks(kSwapped);
}

void write_held_marks() { write_marks(kNone); }

void capture_marks(std::string* into) { capture = into; }
