// The scan of a drive's tree and the lists built from it, through whole
// sessions on temporary trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue_helpers.h"
#include "catalogue/tree_scan.h"
#include "support/session.h"

namespace {

using platform::ScriptedMachine;
using platform::key_enter;
using platform::key_esc;

// What the program holds for the source side when the main screen first
// waits for a key.
struct Listing {
  int count = 0;
  std::vector<std::string> paths;
  std::vector<std::string> lines;  // as shown, UTF-8
  std::vector<std::string> raw_lines;
  std::vector<std::string> screen_rows;  // the source pane's 15 rows
};

Listing list_drive(ScriptedMachine& m, int* status = nullptr) {
  Listing l;
  m.action([&] {
    l.count = pane[kSource].count;
    l.paths = test::side_paths(kSource);
    for (int k = 0; k < pane[kSource].count; ++k) {
      l.raw_lines.push_back(test::pane_line(kSource, k));
      l.lines.push_back(test::shown(l.raw_lines.back()));
    }
    for (int r = 4; r <= 18; ++r) l.screen_rows.push_back(test::text(m, 5, r, 34));
  });
  m.key(key_esc());
  int s = test::run_futago(m);
  if (status) *status = s;
  return l;
}

Listing list_tree(const test::TempTree& t) {
  ScriptedMachine m(test::drive_c(t));
  int status = 0;
  Listing l = list_drive(m, &status);
  EXPECT_EQ(status, 0);
  return l;
}

// Random trees, with names that are prefixes of their siblings': each
// directory comes after its parent, directly followed by all that lies
// below it and nothing else.
TEST(TreeScan, EachDirectoryIsFollowedByItsWholeSubtree) {
  std::mt19937 rng(11);
  const char* const names[] = {"A", "AA", "AB", "B", "BA", "C"};
  for (int round = 0; round < 4; ++round) {
    test::TempTree t;
    std::vector<std::string> dirs = {""};
    for (int k = 0; k < 150; ++k) {
      const std::string& parent = dirs[rng() % dirs.size()];
      std::string dir = (parent.empty() ? "" : parent + "/") + names[rng() % 6];
      if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) continue;
      t.dir(dir);
      dirs.push_back(dir);
    }
    Listing l = list_tree(t);
    ASSERT_EQ(l.count, static_cast<int>(dirs.size()));
    auto below = [](const std::string& path, const std::string& dir) {
      return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '\\';
    };
    for (int k = 0; k < l.count; ++k) {
      int end = k + 1;
      while (end < l.count && below(l.paths[end], l.paths[k])) ++end;
      for (int later = end; later < l.count; ++later) {
        ASSERT_FALSE(below(l.paths[later], l.paths[k])) << l.paths[later] << " apart from " << l.paths[k];
      }
    }
  }
}

// The example drive: three top directories, the first holding two (the
// first of which holds X), the second holding one; made out of order, listed
// in name order.
TEST(TreeScan, ExampleTreeGivesTheEightLines) {
  test::TempTree t;
  for (const char* d : {"C", "A/P2", "B/Q1", "A/P1/X"}) t.dir(d);

  ScriptedMachine m(test::drive_c(t));
  Listing l = list_drive(m);
  const std::vector<std::string> expected = {
      "C:\\", "├─A", "│ ├─P1", "│ │ └─X", "│ └─P2", "├─B", "│ └─Q1", "└─C",
  };
  ASSERT_EQ(l.count, 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(l.lines[k], test::padded(expected[k])) << k;
    EXPECT_EQ(l.screen_rows[k], test::padded(expected[k])) << k;
  }
  EXPECT_EQ(l.screen_rows[8], std::string(34, ' '));
  EXPECT_EQ(l.paths[3], "C:\\A\\P1\\X");

  // The progress box: the template, the drive, then one count per directory
  // found, starting at 0002.
  const std::string& out = m.output();
  EXPECT_NE(out.find("\x05 " + test::sjis("ディレクトリサーチ") + " \x05"), std::string::npos);
  EXPECT_NE(out.find("\x05 0000  00000000.000 \x05"), std::string::npos);
  EXPECT_NE(out.find("\e[11;43HC:"), std::string::npos);
  EXPECT_NE(out.find("\e[12;32H0002             A"), std::string::npos);
  EXPECT_NE(out.find("\e[12;32H0008  "), std::string::npos);
  EXPECT_EQ(out.find("\e[12;32H0009"), std::string::npos);
}

// One level's host names in byte order, with the names they are shown by:
// the host bytes decide, so "_x" comes before "a1" though A1 < _X.
const std::vector<std::pair<std::string, std::string>> kLevel = {
    {"A10", "A10"}, {"A2", "A2"}, {"Z", "Z"}, {"_x", "_X"}, {"a1", "A1"}, {"b", "B"}, {"ソ", "ソ"}, {"表", "表"},
};
constexpr int kLevels = 3;

// Every directory down to kLevels holds the whole level, made in an order
// of its own.
void make_levels(const test::TempTree& t, const std::string& host, int depth, std::mt19937& random) {
  if (depth == kLevels) return;
  std::vector<std::pair<std::string, std::string>> order = kLevel;
  std::shuffle(order.begin(), order.end(), random);
  for (const auto& [name, shown] : order) {
    t.dir(host + name);
    make_levels(t, host + name + "/", depth + 1, random);
  }
}

void preorder(const std::string& dos, int depth, std::vector<std::string>& out) {
  out.push_back(dos);
  if (depth == kLevels) return;
  for (const auto& [name, shown] : kLevel) preorder(dos + "\\" + shown, depth + 1, out);
}

// Each directory comes right before what lies below it, and the directories
// of one level come in the order of their host names.
TEST(TreeScan, SiblingsComeInNameOrderAtEveryLevel) {
  test::TempTree t;
  std::mt19937 random(2024);
  make_levels(t, "", 0, random);
  std::vector<std::string> expected;
  preorder("C:", 0, expected);
  Listing l = list_tree(t);
  EXPECT_EQ(l.paths, expected);
  EXPECT_EQ(l.lines[1], test::padded("├─A10"));
  EXPECT_EQ(l.lines[l.count - 1], test::padded("    └─表"));
}

TEST(TreeScan, DriveWithoutSubdirectoriesListsTheRootAlone) {
  test::TempTree t;
  t.file("README.TXT", "files are no directories");
  Listing l = list_tree(t);
  ASSERT_EQ(l.count, 1);
  EXPECT_EQ(l.paths[0], "C:");
  EXPECT_EQ(l.raw_lines[0], "C:\\" + std::string(31, ' '));
  EXPECT_EQ(l.screen_rows[1], std::string(34, ' '));
}

// A current directory too long for the start-up's buffer leaves the drive
// text empty: the search patterns then begin with a backslash, which the
// file services take on the current drive, so its tree is still listed.
TEST(TreeScan, EmptyDriveTextScansTheCurrentDrivesRoot) {
  test::TempTree t;
  const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG";
  t.dir(deep);
  t.dir("OTHER");
  ScriptedMachine::Options o = test::drive_c(t);
  o.current_dir = t.path(deep);
  ScriptedMachine m(o);
  int status = -1;
  Listing l = list_drive(m, &status);
  EXPECT_EQ(status, 0);
  std::vector<std::string> expected = {""};
  for (const char* level : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF", "GGGGGGGG"}) {
    expected.push_back(expected.back() + "\\" + level);
  }
  expected.push_back("\\OTHER");
  EXPECT_EQ(l.paths, expected);
}

TEST(TreeScan, LeavesOutHiddenDirectoriesAndWhatTheySearchCannotRead) {
  test::TempTree t;
  t.dir("VIS");
  t.dir(".HID/INNER");
  t.dir("RO/SUB");
  t.chmod("RO", 0555);
  t.dir("LOCKED/CHILD");
  ScriptedMachine m(test::drive_c(t));
  m.fail(ScriptedMachine::Op::kFind, "\\LOCKED\\");
  Listing l = list_drive(m);
  EXPECT_EQ(l.paths, (std::vector<std::string>{"C:", "C:\\LOCKED", "C:\\RO", "C:\\RO\\SUB", "C:\\VIS"}));
}

TEST(TreeScan, PrefixSiblingIsNotPlacedBelow) {
  test::TempTree t;
  std::vector<std::string> expected = {"C:"};
  for (const std::string s : {"A", "B", "C", "D"}) {
    t.dir(s + s + "/Y");
    t.dir(s + "/X");
    for (const std::string& p : {s, s + "\\X", s + s, s + s + "\\Y"}) expected.push_back("C:\\" + p);
  }
  Listing l = list_tree(t);
  EXPECT_EQ(l.paths, expected);
  EXPECT_EQ(l.lines[3], test::padded("├─AA"));
  EXPECT_EQ(l.lines[15], test::padded("└─DD"));
}

std::string numbered(int k) {
  char name[16];
  snprintf(name, sizeof name, "D%04d", k);
  return name;
}

TEST(TreeScan, AcceptsExactly1024Directories) {
  test::TempTree t;
  for (int k = 1; k < 1024; ++k) t.dir(numbered(k));
  std::vector<std::string> expected = {"C:"};
  for (int k = 1; k < 1024; ++k) expected.push_back("C:\\" + numbered(k));
  Listing l = list_tree(t);
  ASSERT_EQ(l.count, 1024);
  EXPECT_EQ(l.paths, expected);
  EXPECT_EQ(l.lines[1023], test::padded("└─D1023"));
}

TEST(TreeScan, The1025thDirectoryEndsTheProgramAfterTheReport) {
  test::TempTree t;
  for (int k = 1; k <= 1024; ++k) t.dir(numbered(k));
  ScriptedMachine m(test::drive_c(t));
  std::string report_row, counter_row, ended_row;
  m.action([&] {
    report_row = test::row(m, 6);
    ended_row = test::row(m, 8);
    counter_row = test::text(m, 30, 12, 22);
  });
  m.key(key_enter());
  EXPECT_EQ(test::run_futago(m), 0);
  EXPECT_EQ(m.keys_waited(), 1);  // the report's wait alone: no main screen
  EXPECT_NE(report_row.find("ディレクトリ数が最大値（１０２４）を超過しました。"), std::string::npos);
  EXPECT_NE(ended_row.find("プログラムを強制終了します"), std::string::npos);
  EXPECT_EQ(counter_row.substr(0, 3 + 1 + 4 + 2), "│ 1024  ");
  EXPECT_EQ(m.ems_free_pages(), m.ems_total_pages());  // every stream released
}

// A 12-byte 8.3 name (a three-letter stem), the longest a level can take.
std::string long_name(const std::string& stem, int k) {
  std::string digits = std::to_string(k);
  return stem + std::string(5 - digits.size(), '0') + digits + ".DIR";
}

// Drives whose paths together take more than a quarter of a megabyte: every
// path of both sides' lists reads back as the directory it stands for.
TEST(TreeScan, EveryPathOfADeepDriveReadsBackRight) {
  struct Case {
    const char* what;
    int chain;     // nested directories below the root
    int siblings;  // directories side by side at the chain's bottom
  } cases[] = {
      {"a 20-deep chain and 990 siblings", 20, 990},
      {"a chain of 250", 250, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempTree t;
    std::vector<std::string> expected = {"C:"};
    std::string host, dos = "C:";
    for (int k = 1; k <= c.chain; ++k) {
      host += long_name("CHN", k) + "/";
      dos += "\\" + long_name("CHN", k);
      expected.push_back(dos);
    }
    t.dir(host);
    for (int k = 1; k <= c.siblings; ++k) {
      t.dir(host + long_name("SIB", k));
      expected.push_back(dos + "\\" + long_name("SIB", k));
    }
    ScriptedMachine m(test::drive_c(t));
    std::vector<std::string> sides[2];
    m.action([&] {
      for (int side : {kSource, kTarget}) sides[side] = test::side_paths(side);
    });
    m.key(key_esc());
    EXPECT_EQ(test::run_futago(m), 0);
    for (const std::vector<std::string>& paths : sides) EXPECT_TRUE(paths == expected) << paths.size() << " paths";
  }
}

// A path or pane line that does not fit its stream ends the program after
// the report, whichever list it belongs to; a list is never left short.
TEST(TreeScan, APathThatDoesNotFitEndsTheProgramAfterTheReport) {
  test::TempTree t;
  for (int k = 1; k <= 3; ++k) t.dir(long_name("DIR", k));
  constexpr int32_t kPaths = 2 + 3 * 15;
  constexpr int32_t kLines = 4 * kDisplayLineBytes;
  struct Case {
    const char* what;
    int32_t scan, side, lines;  // stream capacities
    bool ends;
  } cases[] = {
      {"every stream just large enough", kPaths, kPaths, kLines, false},
      {"no room for the root", 1, kPaths, kLines, true},
      {"scan list a byte short", kPaths - 1, kPaths, kLines, true},
      {"side list a byte short", kPaths, kPaths - 1, kLines, true},
      {"pane lines a byte short", kPaths, kPaths, kLines - 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMachine m(test::drive_c(t));
    std::vector<std::string> paths;
    if (c.ends) m.key(key_enter());
    int status = m.run([&] {
      stream_init(64);
      catalogue_stream = stream_create(c.scan);
      dir_path_stream[kSource] = stream_create(c.side);
      pane_line_stream[kSource] = stream_create(c.lines);
      scan_tree("C:");
      build_side_list(kSource);
      build_tree_lines(kSource);
      paths = test::side_paths(kSource);
    });
    if (!c.ends) {
      EXPECT_EQ(status, ScriptedMachine::kReturned);
      EXPECT_EQ(paths, (std::vector<std::string>{"C:", "C:\\" + long_name("DIR", 1), "C:\\" + long_name("DIR", 2),
                                                 "C:\\" + long_name("DIR", 3)}));
      continue;
    }
    EXPECT_EQ(status, 255);
    EXPECT_EQ(m.keys_waited(), 1);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(test::text(m, 32, 6, 15), "EMS Write Error");
    EXPECT_EQ(test::text(m, 27, 8, 26), "プログラムを強制終了します");
    EXPECT_EQ(m.ems_free_pages(), m.ems_total_pages());
  }
}

// Levels below the root named L02 ... so that directory k has depth k.
std::string chain(int deepest, int first_depth = 2) {
  std::string path;
  for (int d = first_depth; d <= deepest; ++d) {
    char name[16];
    snprintf(name, sizeof name, "L%02d", d);
    path += (path.empty() ? "" : "/") + std::string(name);
  }
  return path;
}

TEST(TreeLines, DeepDirectoriesShowTheirConnectorsFirst) {
  test::TempTree t;
  t.dir(chain(16) + "/ABCDEFGH/XY");  // ABCDEFGH at depth 17, XY at 18
  Listing l = list_tree(t);
  ASSERT_EQ(l.count, 18);
  std::string blanks_15(30, ' ');
  EXPECT_EQ(l.lines[16], blanks_15 + "└─AB");
  EXPECT_EQ(l.lines[17], blanks_15 + "  └─");
  EXPECT_EQ(l.lines[3], "    └─L04" + std::string(25, ' '));
}

TEST(TreeLines, ChainDeeperThanAByteHoldsStaysATree) {
  test::TempTree t;
  std::string path;
  for (int d = 2; d <= 300; ++d) path += (path.empty() ? "" : "/") + std::string("A");
  t.dir(path);
  Listing l = list_tree(t);
  ASSERT_EQ(l.count, 300);
  for (int k : {18, 255, 256, 257, 299}) EXPECT_EQ(l.raw_lines[k], std::string(34, ' ')) << k;
}

TEST(TreeLines, NameIsCutAfterThe34thByteEvenInsideACharacter) {
  test::TempTree t;
  t.dir(chain(12) + "/ABCDEFGH.あ");  // depth 13: 24 bytes of connectors
  Listing l = list_tree(t);
  ASSERT_EQ(l.count, 13);
  std::string a = test::sjis("あ");
  EXPECT_EQ(l.raw_lines[12], std::string(22, ' ') + "\x03\x06" + "ABCDEFGH." + a[0]);
  EXPECT_EQ(l.paths[12].substr(l.paths[12].rfind('\\') + 1), "ABCDEFGH.あ");
}

// 表 and ソ end in byte 0x5C, the backslash.
TEST(TreeLines, TrailByteBackslashDoesNotSplitAName) {
  test::TempTree t;
  t.dir("表/ソフト/能");
  Listing l = list_tree(t);
  ASSERT_EQ(l.count, 4);
  EXPECT_EQ(l.paths[2], "C:\\表\\ソフト");
  EXPECT_EQ(l.lines[1], test::padded("└─表"));
  EXPECT_EQ(l.lines[2], test::padded("  └─ソフト"));
  EXPECT_EQ(l.lines[3], test::padded("    └─能"));
}

}  // namespace
