// The searches against the step-by-step reference: on generated directories
// every screen they show must be one the reference shows, in the same order
// (messages and bells included), the last screen the same and the pair table
// the same, while each file is read about once.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xxhash.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "search/faulty_machine.h"
#include "search/marked_search.h"
#include "search/pair_table.h"
#include "search/reference_search.h"
#include "search/search_session.h"
#include "state/shared_state.h"
#include "support/session.h"

namespace test {

void PrintTo(const FoundPair& p, std::ostream* os) {
  *os << "(" << p.source << " " << p.source_dir << ", " << p.target << " " << p.target_dir << ", " << p.size << ")";
}

}  // namespace test

namespace {

using platform::ScriptedMachine;
using test::FoundPair;
using test::TempTree;

// Longer than a head (256 KiB), so that some candidates are read at length.
constexpr size_t kLong = 300000;

struct Tree {
  TempTree dirs;
  bool single = false;
  bool second_drive = false;  // the target side lists drive D:, the same tree
  std::vector<std::string> sources;
  std::vector<std::string> targets;
  std::vector<std::string> no_open;    // name parts whose files never open
  std::vector<std::string> no_read;    // whose reads always fail
  std::vector<std::string> open_once;  // whose first open fails
  std::vector<std::string> read_once;  // whose first read fails
  std::vector<std::string> no_ahead;   // that are never opened ahead
  // Name parts, and the files' paths in the tree, rewritten with their
  // own bytes once they are opened ahead: changed, as far as their stat
  // tells, before the search reads them.
  std::vector<std::pair<std::string, std::string>> rewritten;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Thirty directories a side of up to a dozen files (a few empty, a few
  // with more than ten), sizes shared and copies made across directories.
  void fill_many(Tree& t) {
    for (int side = 0; side < 2; ++side) {
      for (int d = 0; d < 30; ++d) {
        std::string dir = (side ? "T" : "S") + std::to_string(d);
        t.dirs.dir(dir);
        int files = rng_() % 6 == 0 ? 0 : rng_() % 5 == 0 ? 10 + static_cast<int>(rng_() % 14) : static_cast<int>(rng_() % 4) + 1;
        for (int k = 0; k < files; ++k) add_file(t, dir);
        (side ? t.targets : t.sources).push_back(dir);
      }
    }
    t.second_drive = rng_() % 2 == 0;
  }

  void fill(Tree& t) {
    t.single = rng_() % 3 == 0;
    t.second_drive = !t.single && rng_() % 4 == 0;
    std::vector<std::string> dirs = t.single ? std::vector<std::string>{"DIR"}
                                             : std::vector<std::string>{"S1", "S2", "T1", "T2"};
    for (const std::string& d : dirs) {
      t.dirs.dir(d);
      int files = static_cast<int>(rng_() % 34);
      for (int k = 0; k < files; ++k) add_file(t, d);
    }
    for (int k = 0; k < 3 && !linkable_.empty(); ++k) link_one(t, dirs[rng_() % dirs.size()]);
    if (t.single) {
      t.sources = t.targets = {"DIR"};
    } else {
      t.sources = rng_() % 2 ? std::vector<std::string>{"S1", "S2"} : std::vector<std::string>{"S2"};
      t.targets = rng_() % 2 ? std::vector<std::string>{"T1", "T2"} : std::vector<std::string>{"T1"};
      if (rng_() % 3 == 0) t.targets.push_back("S1");  // a source directory also as a target
    }
  }

 private:
  std::string next_name() {
    char name[16];
    snprintf(name, sizeof name, "F%03d.%s", counter_++, rng_() % 2 ? "BIN" : "TXT");
    return name;
  }

  std::string random_bytes(size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng_() % 4 == 0 ? rng_() : 'a');
    return s;
  }

  // New contents of a few shared sizes, a copy of earlier contents, or such
  // a copy with one byte changed (first, middle, last, or past the head).
  std::string contents() {
    static const size_t kSizes[] = {0, 1, 7, 64, 4096, 4097, 6000, 70000, kLong};
    int kind = static_cast<int>(rng_() % 10);
    if (bodies_.empty() || kind < 4) {
      size_t n = kSizes[rng_() % (sizeof kSizes / sizeof kSizes[0])];
      if (n == kLong && rng_() % 3) n = 64;  // long files are few
      bodies_.push_back(random_bytes(n));
      return bodies_.back();
    }
    std::string body = bodies_[rng_() % bodies_.size()];
    if (kind < 7 || body.empty()) return body;
    size_t at = kind == 7 ? 0 : kind == 8 ? body.size() - 1 : body.size() * (rng_() % 100) / 100;
    body[at] = static_cast<char>(body[at] ^ 0x5A);
    bodies_.push_back(body);
    return body;
  }

  void add_file(Tree& t, const std::string& dir) {
    std::string name = next_name();
    t.dirs.file(dir + "/" + name, contents());
    int fault = static_cast<int>(rng_() % 25);
    if (fault == 0) t.no_open.push_back("\\" + name);
    if (fault == 2) t.open_once.push_back("\\" + name);
    if (fault == 3) t.read_once.push_back("\\" + name);
    if (fault == 4) t.no_ahead.push_back("\\" + name);
    if (fault == 5) t.rewritten.emplace_back("\\" + name, dir + "/" + name);
    // Reads fail by the path a file was opened by, while a failing read is
    // remembered for the host file: no other link may reach such a file.
    if (fault == 1) {
      t.no_read.push_back("\\" + name);
    } else {
      linkable_.push_back(dir + "/" + name);
    }
  }

  void link_one(Tree& t, const std::string& dir) {
    std::string name = next_name();
    const std::string& from = linkable_[rng_() % linkable_.size()];
    ASSERT_EQ(::link(t.dirs.path(from).c_str(), t.dirs.path(dir + "/" + name).c_str()), 0);
  }

  std::mt19937 rng_;
  int counter_ = 0;
  std::vector<std::string> bodies_;
  std::vector<std::string> linkable_;
};

// Every screen the console shows after a write, with the bells rung so far:
// what a paint can show. A paint is due at every paint_every-th question, so
// that screens no paint could show are left out as on a real terminal.
struct Moment {
  uint64_t cells;
  long bells;
  bool operator==(const Moment&) const = default;
};

class MomentMachine : public ScriptedMachine {
 public:
  using ScriptedMachine::ScriptedMachine;
  bool logging = false;
  int paint_every = 1;
  std::vector<Moment> moments;

  bool paint_due() override { return ++asked_ % paint_every == 0; }

  void console_write(const char* bytes, size_t n) override {
    ScriptedMachine::console_write(bytes, n);
    if (logging) moments.push_back(now());
  }

  // A write that changed no cell leaves the screen it found.
  Moment now() {
    if (hashed_generation_ == screen().generation()) return Moment{hash_, screen().bells()};
    hashed_generation_ = screen().generation();
    const platform::ConsoleDevice& device = screen();
    platform::Cell* at = cells_;
    for (int row = 1; row <= platform::ConsoleDevice::kRows; ++row) {
      for (int column = 1; column <= platform::ConsoleDevice::kColumns; ++column) *at++ = device.cell(column, row);
    }
    uint64_t h = XXH3_64bits(cells_, sizeof cells_);
    hash_ = h;
    return Moment{h, screen().bells()};
  }

 private:
  int asked_ = 0;
  uint64_t hashed_generation_ = UINT64_MAX;
  uint64_t hash_ = 0;
  platform::Cell cells_[platform::ConsoleDevice::kRows * platform::ConsoleDevice::kColumns];
};

struct Outcome {
  std::vector<Moment> moments;  // from the screen before the search on
  std::vector<FoundPair> pairs;
};

ScriptedMachine::Options options_of(const Tree& t) {
  ScriptedMachine::Options o = test::drive_c(t.dirs);
  if (t.second_drive) o.drives['D'] = t.dirs.root();
  return o;
}

void mark_dirs(const Tree& t) {
  if (t.second_drive) test::switch_to_drive_d(kTarget);
  for (const std::string& d : t.sources) test::mark(kSource, "C:\\" + d);
  for (const std::string& d : t.targets) test::mark(kTarget, (t.second_drive ? "D:\\" : "C:\\") + d);
}

Outcome search_in(MomentMachine& m, void (*search)()) {
  Outcome r;
  m.moments.clear();
  m.moments.push_back(m.now());
  m.logging = true;
  search();
  m.logging = false;
  r.moments = std::move(m.moments);
  r.pairs = test::pair_table();
  return r;
}

// The file's own bytes written over it: the same contents, a later change
// time.
void rewrite_in_place(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr) << path;
  std::string bytes;
  for (int c; (c = fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  usleep(10000);  // past the coarse clock of change times
  rewind(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

Outcome run(const Tree& t, void (*search)(), int paint_every = 1) {
  MomentMachine m(options_of(t));
  m.paint_every = paint_every;
  for (const std::string& p : t.no_open) m.fail(ScriptedMachine::Op::kOpen, p);
  for (const std::string& p : t.no_read) m.fail(ScriptedMachine::Op::kRead, p);
  for (const std::string& p : t.open_once) m.fail(ScriptedMachine::Op::kOpen, p, platform::kDosAccessDenied, 1);
  for (const std::string& p : t.read_once) m.fail(ScriptedMachine::Op::kRead, p, platform::kDosAccessDenied, 1);
  for (const std::string& p : t.no_ahead) m.fail(ScriptedMachine::Op::kOpenAhead, p);
  for (const auto& [part, path] : t.rewritten) {
    m.before(ScriptedMachine::Op::kOpenAhead, part, [&t, path = path] { rewrite_in_place(t.dirs.root() + "/" + path); });
  }
  Outcome r;
  test::at_main_screen(m, [&] {
    mark_dirs(t);
    r = search_in(m, search);
  });
  return r;
}

// Empty when every screen of the program is one of the reference's, in the
// same order, and both end on the same screen and bells; otherwise where
// they part.
std::string moments_apart(const std::vector<Moment>& program, const std::vector<Moment>& reference) {
  size_t r = 0;
  for (size_t p = 0; p < program.size(); ++p) {
    while (r < reference.size() && !(reference[r] == program[p])) ++r;
    if (r == reference.size()) {
      return "screen " + std::to_string(p) + " of " + std::to_string(program.size()) + " (bells " +
             std::to_string(program[p].bells) + ") is no later screen of the reference";
    }
  }
  if (!(program.back() == reference.back())) {
    return "the last screens differ (bells " + std::to_string(program.back().bells) + " / " +
           std::to_string(reference.back().bells) + ")";
  }
  return {};
}

TEST(SearchAgainstReference, SameScreensAndPairsOnGeneratedDirectories) {
  int with_pairs = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    Tree t;
    Generator(seed).fill(t);
    if (HasFatalFailure()) return;
    Outcome fast = run(t, t.single ? search_single_dir : search_cross, 1 + static_cast<int>(seed % 3));
    Outcome slow = run(t, t.single ? reference_search_single_dir : reference_search_cross);
    ASSERT_EQ(fast.pairs, slow.pairs) << "seed " << seed;
    ASSERT_EQ(moments_apart(fast.moments, slow.moments), "") << "seed " << seed;
    if (!fast.pairs.empty()) ++with_pairs;
  }
  EXPECT_GT(with_pairs, 40) << "most directories hold duplicates";
}

TEST(SearchAgainstReference, SameScreensAndPairsOnManyDirectories) {
  for (uint32_t seed = 100; seed < 108; ++seed) {
    Tree t;
    Generator(seed).fill_many(t);
    if (HasFatalFailure()) return;
    Outcome fast = run(t, search_cross, seed % 2 ? 1 : 3);
    Outcome slow = run(t, reference_search_cross);
    ASSERT_GT(slow.pairs.size(), 0u) << "seed " << seed;
    ASSERT_EQ(fast.pairs, slow.pairs) << "seed " << seed;
    ASSERT_EQ(moments_apart(fast.moments, slow.moments), "") << "seed " << seed;
  }
}

// What a search learnt is forgotten by the next: a copy changed meanwhile is
// no longer paired, and a new copy is.
TEST(SearchAgainstReference, ASecondSearchSeesTheFilesAsTheyAreNow) {
  auto twice = [](void (*search)()) {
    Tree t;
    t.sources = {"S1"};
    t.targets = {"T1"};
    t.dirs.file("S1/A.BIN", std::string(5000, 'a'));
    t.dirs.file("S1/B.BIN", std::string(5000, 'b'));
    t.dirs.file("T1/A2.BIN", std::string(5000, 'a'));
    t.dirs.file("T1/B2.BIN", std::string(5000, 'c'));
    MomentMachine m(options_of(t));
    std::vector<Outcome> runs(2);
    test::at_main_screen(m, [&] {
      mark_dirs(t);
      for (Outcome& r : runs) {
        r = search_in(m, search);
        t.dirs.file("T1/A2.BIN", std::string(4999, 'a') + "z");
        t.dirs.file("T1/B2.BIN", std::string(5000, 'b'));
      }
    });
    return runs;
  };
  std::vector<Outcome> fast = twice(search_cross);
  std::vector<Outcome> slow = twice(reference_search_cross);
  ASSERT_EQ(fast[0].pairs.size(), 1u);
  EXPECT_EQ(fast[0].pairs[0].source, "A.BIN");
  ASSERT_EQ(fast[1].pairs.size(), 1u);
  EXPECT_EQ(fast[1].pairs[0].source, "B.BIN");
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(fast[k].pairs, slow[k].pairs) << "search " << k;
    EXPECT_EQ(moments_apart(fast[k].moments, slow[k].moments), "") << "search " << k;
  }
}

std::string body(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

size_t total(const std::map<std::string, size_t>& m) {
  size_t sum = 0;
  for (const auto& [path, bytes] : m) sum += bytes;
  return sum;
}

// Every candidate is opened once, for its head and its last block (a short
// file for its last block alone, and for the rest only when another of its
// size ends the same); a copy is then proven by reading both files, never
// by a digest first and then the bytes again.
TEST(SearchReads, EachFileAboutOnce) {
  constexpr size_t kHead = 256 * 1024;
  constexpr size_t kBlock = 4096;
  struct Case {
    const char* what;
    bool single;
    void (*make)(TempTree&);
    size_t pairs;
    size_t most;  // bytes read at most, over all files
  };
  const Case cases[] = {
      {"large copies and large files differing only at their end", false,
       [](TempTree& d) {
         for (int k = 0; k < 4; ++k) {
           std::string b = body(700000, static_cast<uint32_t>(k));
           d.file("SRC/A" + std::to_string(k), b);
           if (k % 2) b.back() = static_cast<char>(b.back() ^ 1);
           d.file("DST/B" + std::to_string(k), b);
         }
       },
       2, 4 * 700000 + 8 * (kHead + kBlock)},
      {"small files of one size differing only at their end", false,
       [](TempTree& d) {
         for (int k = 0; k < 30; ++k) {
           std::string b = body(16384, 99);
           b.back() = static_cast<char>(k);
           d.file("SRC/A" + std::to_string(k), b);
           b[b.size() - 2] = static_cast<char>(b[b.size() - 2] ^ 1);
           d.file("DST/B" + std::to_string(k), b);
         }
       },
       0, 60 * kBlock},
      {"small files of one size differing only at their start", false,
       [](TempTree& d) {
         for (int k = 0; k < 30; ++k) {
           std::string b = body(16384, 99);
           b.back() = static_cast<char>(k);
           d.file("SRC/A" + std::to_string(k), b);
           b[0] = static_cast<char>(b[0] ^ 1);
           d.file("DST/B" + std::to_string(k), b);
         }
       },
       0, 60 * (16384 + kBlock)},
      {"groups of small copies in one directory", true,
       [](TempTree& d) {
         for (int k = 0; k < 40; ++k) d.file("DIR/G" + std::to_string(k), body(30000, k % 4));
       },
       // Last blocks are read only until the first two files found to end
       // the same: at most one for each of the four contents, and one more.
       36, (40 + 4) * 30000 + 5 * kBlock},
  };
  for (const Case& c : cases) {
    TempTree dirs;
    c.make(dirs);
    test::FaultyMachine m(test::drive_c(dirs));  // counts the bytes read
    std::vector<FoundPair> pairs;
    test::at_main_screen(m, [&] {
      const char* source = c.single ? "C:\\DIR" : "C:\\SRC";
      test::mark(kSource, source);
      test::mark(kTarget, c.single ? source : "C:\\DST");
      if (c.single) {
        search_single_dir();
      } else {
        search_cross();
      }
      pairs = test::pair_table();
    });
    EXPECT_EQ(pairs.size(), c.pairs) << c.what;
    EXPECT_LE(total(m.bytes_read), c.most) << c.what;
  }
}

}  // namespace
