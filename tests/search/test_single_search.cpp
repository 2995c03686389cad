#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "search/faulty_machine.h"
#include "search/pair_table.h"
#include "search/marked_search.h"
#include "search/search_session.h"
#include "state/shared_state.h"
#include "support/session.h"

namespace {

using platform::ScriptedMachine;
using test::FoundPair;
using test::TempTree;

struct SingleRun {
  std::vector<FoundPair> pairs;
  std::vector<std::string> order;  // the directory's files in search order
  int dir = -1;
};

// C:\DIR marked on both sides, as the dispatch leaves it for this search.
SingleRun single_search_of(ScriptedMachine& m) {
  SingleRun r;
  test::at_main_screen(m, [&] {
    test::mark(kSource, "C:\\DIR");
    test::mark(kTarget, "C:\\DIR");
    search_single_dir();
    r.pairs = test::pair_table();
    r.dir = test::dir_number(kSource, "C:\\DIR");
    for (const test::DirEntry& e : test::search_order("C:\\DIR")) r.order.push_back(e.name);
  });
  return r;
}

std::vector<std::pair<std::string, std::string>> names_of(const std::vector<FoundPair>& pairs) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const FoundPair& p : pairs) out.push_back({p.source, p.target});
  return out;
}

// The position of a file in the directory-search order.
size_t at(const SingleRun& r, const std::string& name) {
  for (size_t i = 0; i < r.order.size(); ++i) {
    if (r.order[i] == name) return i;
  }
  return r.order.size();
}

TEST(SingleSearch, AGroupGivesItsFirstFileWithEachOther) {
  TempTree tree;
  for (const char* n : {"A", "B", "C"}) tree.file(std::string("DIR/") + n, "three");
  tree.file("DIR/OTHER", "other");  // same size, other contents
  ScriptedMachine m(test::drive_c(tree));
  SingleRun r = single_search_of(m);
  std::vector<std::string> group;
  for (const std::string& n : r.order) {
    if (n != "OTHER") group.push_back(n);
  }
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(names_of(r.pairs), (std::vector<std::pair<std::string, std::string>>{{group[0], group[1]},
                                                                                 {group[0], group[2]}}));
  for (const FoundPair& p : r.pairs) {
    EXPECT_EQ(p.source_dir, r.dir);
    EXPECT_EQ(p.target_dir, r.dir);
  }
}

// Classes of whole copies, five of each size, whose copies are met in
// turn (the class of SsC.sK is sK, its copy C), more of them than the bytes
// kept for classes hold: the classes met last find their bytes kept as the
// first did, and no file of them is opened more often.
TEST(SingleSearch, TheClassesMetLastKeepTheirBytesToo) {
  constexpr int kSizes = 6;
  constexpr int kClassesASize = 5;
  constexpr int kCopies = 5;
  constexpr int kCountable = 30;  // opens counted of each class, at most
  TempTree tree;
  auto class_of = [](int size, int k) { return "." + std::to_string(size) + std::to_string(k); };
  for (int size = 0; size < kSizes; ++size) {
    for (int k = 0; k < kClassesASize; ++k) {
      std::string bytes(60000 + 100 * size, '\0');
      for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 7 + size * 13 + k * 31) % 251);
      for (int copy = 0; copy < kCopies; ++copy) {
        tree.file("DIR/S" + std::to_string(size) + std::to_string(copy) + class_of(size, k), bytes);
      }
    }
  }
  ScriptedMachine m(test::drive_c(tree));
  // The program compares the bytes itself, as it does while a read may
  // fail: nothing is seen of them ahead.
  m.fail(ScriptedMachine::Op::kRead, "NO SUCH FILE");
  std::map<std::string, int> opens;
  for (int size = 0; size < kSizes; ++size) {
    for (int k = 0; k < kClassesASize; ++k) {
      std::string c = class_of(size, k);
      for (int n = 0; n < kCountable; ++n) m.before(ScriptedMachine::Op::kOpen, c, [&opens, c] { ++opens[c]; });
    }
  }
  SingleRun r = single_search_of(m);
  EXPECT_EQ(r.pairs.size(), size_t{kSizes * kClassesASize * (kCopies - 1)});
  std::string first = r.order.front().substr(3);
  std::string last = r.order.back().substr(3);
  ASSERT_NE(first, last);
  EXPECT_LT(opens[first], kCountable);
  EXPECT_LE(opens[last], opens[first]) << "class " << last << " opened more often than class " << first;
}

TEST(SingleSearch, TwoGroupsGiveOnePairEach) {
  TempTree tree;
  tree.file("DIR/A", "first");
  tree.file("DIR/B", "first");
  tree.file("DIR/C", "second");
  tree.file("DIR/D", "second");
  ScriptedMachine m(test::drive_c(tree));
  SingleRun r = single_search_of(m);
  // Each group's first member in search order is its source; the groups come
  // in the order of their first members.
  auto pair_of = [&](const std::string& x, const std::string& y) {
    return at(r, x) < at(r, y) ? std::make_pair(x, y) : std::make_pair(y, x);
  };
  auto ab = pair_of("A", "B");
  auto cd = pair_of("C", "D");
  auto expected = at(r, ab.first) < at(r, cd.first) ? std::vector{ab, cd} : std::vector{cd, ab};
  EXPECT_EQ(names_of(r.pairs), expected);
}

TEST(SingleSearch, EmptyFilesAndLoneFiles) {
  struct Case {
    std::vector<std::string> files;  // all empty
    size_t pairs;
  };
  for (const Case& c : {Case{{"E1"}, 0}, Case{{"E1", "E2"}, 1}}) {
    TempTree tree;
    for (const std::string& f : c.files) tree.file("DIR/" + f, "");
    ScriptedMachine m(test::drive_c(tree));
    EXPECT_EQ(single_search_of(m).pairs.size(), c.pairs) << c.files.size() << " empty files";
  }
  TempTree tree;
  tree.file("DIR/ONLY.TXT", "alone");
  ScriptedMachine m(test::drive_c(tree));
  EXPECT_TRUE(single_search_of(m).pairs.empty());
  EXPECT_EQ(m.screen().bells(), 0) << "no message";
}

// The first member of the group does not open: its later members pair with
// each other, and every candidate pair it belongs to (in both directions)
// gives the two messages.
TEST(SingleSearch, AnUnreadableFirstMemberLeavesTheOthersPaired) {
  TempTree tree;
  for (const char* n : {"A", "B", "C"}) tree.file(std::string("DIR/") + n, "three");
  ScriptedMachine probe(test::drive_c(tree));
  std::string first = single_search_of(probe).order.at(0);

  ScriptedMachine m(test::drive_c(tree));
  m.fail(ScriptedMachine::Op::kOpen, "DIR\\" + first);
  SingleRun r = single_search_of(m);
  std::vector<std::string> rest;
  for (const std::string& n : r.order) {
    if (n != first) rest.push_back(n);
  }
  EXPECT_EQ(names_of(r.pairs), (std::vector<std::pair<std::string, std::string>>{{rest[0], rest[1]}}));
  // Its four candidate pairs: two as the source, two as the target.
  std::string own = first + std::string(12 - first.size(), ' ') + " FILE OPEN E";
  EXPECT_EQ(test::announced(m, kSource, own), 2);
  EXPECT_EQ(test::announced(m, kTarget, own), 2);
  for (const std::string& other : rest) {
    std::string message = other + std::string(12 - other.size(), ' ') + " FILE OPEN E";
    EXPECT_EQ(test::announced(m, kSource, message) + test::announced(m, kTarget, message), 2) << other;
  }
  EXPECT_EQ(m.screen().bells(), 10) << "eight messages for the failures, two for the pair";
}

TEST(SingleSearch, HardLinksAreOneFile) {
  TempTree tree;
  tree.file("DIR/A.TXT", "linked");
  ASSERT_EQ(::link(tree.path("DIR/A.TXT").c_str(), tree.path("DIR/L.TXT").c_str()), 0);
  ScriptedMachine m(test::drive_c(tree));
  EXPECT_TRUE(single_search_of(m).pairs.empty());
  EXPECT_EQ(m.screen().bells(), 0);
}

TEST(SingleSearch, AFailedReadIsNoDuplicate) {
  TempTree tree;
  tree.file("DIR/A.BIN", std::string(300000, 'a'));
  tree.file("DIR/B.BIN", std::string(300000, 'a'));
  test::FaultyMachine m(test::drive_c(tree));
  m.path_part = "B.BIN";
  m.reads_before_failure = 1;
  EXPECT_TRUE(single_search_of(m).pairs.empty());
}

// The pair table reads a whole size record: a bare text cannot stand for one.
static_assert(!std::is_convertible_v<const char*, SizeText>);

TEST(PairAlreadyListed, ComparesTargetWithSourcesAndSourceWithTargets) {
  TempTree tree;
  tree.file("DIR/A", "x");
  tree.file("DIR/B", "x");
  ScriptedMachine m(test::drive_c(tree));
  test::at_main_screen(m, [&] {
    pairs.clear();
    record_pair("P           ", "Q           ", SizeText{"1"}, 0, 0);
    record_pair("R           ", "S           ", SizeText{"1"}, 0, 0);
    struct Case {
      const char* source;
      const char* target;
      int expected;
    };
    for (Case c : {Case{"X           ", "P           ", 1}, Case{"S           ", "X           ", 1},
                   Case{"X           ", "R           ", 1}, Case{"Q           ", "X           ", 1},
                   Case{"P           ", "Q           ", 0}, Case{"X           ", "Y           ", 0},
                   Case{"X           ", "P", 0}}) {
      EXPECT_EQ(pair_already_listed(pairs.count(), c.source, c.target), c.expected) << c.source << c.target;
    }
    EXPECT_EQ(pair_already_listed(1, "X           ", "R           "), 0) << "only pairs below the count";
  });
}

}  // namespace
