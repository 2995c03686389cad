// Searches over directories so deep that their paths together take more
// than a quarter of a megabyte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/dir_lists.h"
#include "catalogue/tree_scan.h"
#include "search/marked_search.h"
#include "search/search_session.h"
#include "state/shared_state.h"
#include "support/deep_chain.h"
#include "support/session.h"

namespace {

using platform::ScriptedMachine;

// A 12-byte 8.3 name (a three-letter stem), the longest a level can take.
std::string numbered(const std::string& stem, int k) {
  std::string digits = std::to_string(k);
  return stem + std::string(5 - digits.size(), '0') + digits + ".DIR";
}

// Drive C: 196 nested directories with four leaves at the bottom, each leaf
// holding two files; drive D: one copy of each of the eight. Every source
// directory against D's root gives each file's pair, in its own leaf.
TEST(DeepDrives, EveryLeafBelowADeepChainGivesItsPairs) {
  test::TempTree c;
  test::TempTree d;
  std::string host, dos = "C:";
  for (int k = 1; k <= 196; ++k) {
    host += numbered("CHN", k) + "/";
    dos += "\\" + numbered("CHN", k);
  }
  using Found = std::tuple<std::string, std::string, std::string>;  // directory, source, target
  std::vector<Found> expected;
  for (int leaf = 1; leaf <= 4; ++leaf) {
    for (char f : {'A', 'B'}) {
      std::string contents = std::string("leaf ") + char('0' + leaf) + " file " + f;
      std::string source = std::string(1, f) + ".TXT";
      std::string target = std::string("L") + char('0' + leaf) + f + ".TXT";
      c.file(host + numbered("LEF", leaf) + "/" + source, contents);
      d.file(target, contents);
      expected.emplace_back(dos + "\\" + numbered("LEF", leaf), source, target);
    }
  }
  ScriptedMachine::Options o = test::drive_c(c);
  o.drives['D'] = d.root();
  ScriptedMachine m(o);
  std::vector<Found> found;
  test::at_main_screen(m, [&] {
    for (int k = 0; k < pane[kSource].count; ++k) pane[kSource].marks[k] = 1;
    test::switch_to_drive_d(kTarget);
    pane[kTarget].marks[0] = 1;
    search_cross();
    static char path[kMaxPathBytes + 1];
    for (const test::FoundPair& p : test::pair_table()) {
      read_dir_path(kSource, p.source_dir, path, sizeof path);
      found.emplace_back(path, p.source, p.target);
    }
  });
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_TRUE(found == expected) << found.size() << " pairs";
}

// The deepest drive a side, every level against every level of the other:
// each level's file is paired with its copy, and what the search holds
// once every marked directory is listed (at its first open) grows by far
// less than the directories' paths would take (about 6.8 MB a side).
TEST(DeepDrives, TheDeepestDrivesAreSearchedWithoutKeepingTheirPaths) {
  test::TempTree c;
  test::TempTree d;
  test::DeepChain source(c.root());
  test::DeepChain target(d.root());
  ScriptedMachine::Options o = test::drive_c(c);
  o.drives['D'] = d.root();
  ScriptedMachine m(o);
  size_t before = 0;
  size_t grown = 0;
  size_t pairs = 0;
  test::at_main_screen(m, [&] {
    for (int k = 0; k < pane[kSource].count; ++k) pane[kSource].marks[k] = 1;
    test::switch_to_drive_d(kTarget);
    for (int k = 0; k < pane[kTarget].count; ++k) pane[kTarget].marks[k] = 1;
    m.before(ScriptedMachine::Op::kOpen, "", [&] { grown = test::heap_growth_since(before); });
    before = test::heap_in_use();
    search_cross();
    pairs = test::pair_table().size();
  });
  EXPECT_EQ(pairs, size_t{test::DeepChain::kDeepest});
  if (before == 0) GTEST_SKIP() << "the allocator gives no figures here";
  EXPECT_LT(grown, size_t{3} << 20);
}

}  // namespace
