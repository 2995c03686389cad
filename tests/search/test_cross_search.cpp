#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "search/activity_marks.h"
#include "search/marked_search.h"
#include "search/faulty_machine.h"
#include "search/pair_table.h"
#include "search/reference_search.h"
#include "search/search_session.h"
#include "state/shared_state.h"
#include "support/overlay.h"
#include "support/session.h"

namespace {

using platform::ScriptedMachine;
using test::FoundPair;
using test::TempTree;
namespace fs = std::filesystem;

// Source C:\SRC against target C:\DST, the pair table afterwards.
std::vector<FoundPair> cross_search_of(ScriptedMachine& m) {
  std::vector<FoundPair> pairs;
  test::at_main_screen(m, [&] {
    test::mark(kSource, "C:\\SRC");
    test::mark(kTarget, "C:\\DST");
    search_cross();
    pairs = test::pair_table();
  });
  return pairs;
}

std::vector<std::string> names_in(ScriptedMachine& m, const std::string& dir) {
  std::vector<std::string> names;
  m.run([&] {
    for (const test::DirEntry& e : test::search_order(dir)) names.push_back(e.name);
  });
  return names;
}

TEST(CrossSearch, PairsOfDirectoriesSourceOuterThenFilesSourceOuter) {
  TempTree tree;
  for (const char* d : {"S1", "S2", "T1", "T2", "OTHER"}) tree.dir(d);
  tree.file("S1/A1.TXT", "same");
  tree.file("S1/A2.TXT", "same");
  tree.file("S2/B1.TXT", "same");
  tree.file("T1/C1.TXT", "same");
  tree.file("T1/C2.TXT", "same");
  tree.file("T2/D1.TXT", "same");
  tree.file("OTHER/E1.TXT", "same");  // marked on neither side's matching list
  ScriptedMachine m(test::drive_c(tree));
  std::vector<FoundPair> pairs;
  std::vector<FoundPair> expected;
  test::at_main_screen(m, [&] {
    for (const char* d : {"C:\\S1", "C:\\S2"}) test::mark(kSource, d);
    for (const char* d : {"C:\\T1", "C:\\T2"}) test::mark(kTarget, d);
    search_cross();
    pairs = test::pair_table();
    // The directories by their numbers, the files in directory-search order.
    std::vector<std::pair<int, std::string>> sources;
    std::vector<std::pair<int, std::string>> targets;
    for (const char* d : {"C:\\S1", "C:\\S2"}) sources.push_back({test::dir_number(kSource, d), d});
    for (const char* d : {"C:\\T1", "C:\\T2"}) targets.push_back({test::dir_number(kTarget, d), d});
    std::sort(sources.begin(), sources.end());
    std::sort(targets.begin(), targets.end());
    for (const auto& [s, s_path] : sources) {
      for (const auto& [t, t_path] : targets) {
        for (const test::DirEntry& a : test::search_order(s_path)) {
          for (const test::DirEntry& b : test::search_order(t_path)) expected.push_back({a.name, b.name, "4", s, t});
        }
      }
    }
  });
  ASSERT_EQ(expected.size(), 9u);
  EXPECT_EQ(pairs, expected);
}

std::string bytes(size_t n, char fill) { return std::string(n, fill); }

TEST(CrossSearch, PairsExactlyTheFilesOfEqualContents) {
  TempTree tree;
  tree.dir("SRC/SUB");
  tree.dir("DST");
  std::string big(300000, 'b');
  std::string big_last = big;
  big_last.back() = 'c';
  tree.file("SRC/EMPTY1", "");
  tree.file("DST/EMPTY2", "");
  tree.file("SRC/SAME.A", bytes(11, 'h'));
  tree.file("DST/OTHER.B", bytes(11, 'h'));
  tree.file("SRC/NAME.TXT", "abc1");  // same name, same size, other contents
  tree.file("DST/NAME.TXT", "abc2");
  tree.file("SRC/LAST.BIN", big);
  tree.file("DST/LAST2.BIN", big_last);
  tree.file("SRC/ONE.DAT", bytes(8, 't'));
  tree.file("DST/T1.DAT", bytes(8, 't'));
  tree.file("DST/T2.DAT", bytes(8, 't'));
  tree.file("DST/T3.DAT", bytes(8, 't'));
  tree.file("SRC/.hidden", bytes(13, 'x'));
  tree.file("DST/H.TXT", bytes(13, 'x'));
  tree.file("SRC/RO.TXT", bytes(15, 'r'));
  tree.chmod("SRC/RO.TXT", 0444);
  tree.file("DST/RO2.TXT", bytes(15, 'r'));
  tree.file("SRC/SUB/DEEP.TXT", bytes(17, 'd'));  // its directory is not marked
  tree.file("DST/DEEP.TXT", bytes(17, 'd'));
  tree.file("DST/TWIN.TXT", bytes(19, 'w'));  // identical files on one side only
  tree.file("DST/TWIN2.TXT", bytes(19, 'w'));
  test::FaultyMachine m(test::drive_c(tree));

  std::string hidden;
  m.run([&] {
    for (const test::DirEntry& e : test::search_order("C:\\SRC")) {
      if (e.attr & platform::kAttrHidden) hidden = e.name;
    }
  });
  ASSERT_FALSE(hidden.empty()) << "the hidden file is listed";
  std::vector<std::string> targets = names_in(m, "C:\\DST");
  std::vector<FoundPair> pairs = cross_search_of(m);

  std::vector<std::pair<std::string, std::string>> got;
  for (const FoundPair& p : pairs) got.push_back({p.source, p.target});
  std::vector<std::pair<std::string, std::string>> want = {
      {"EMPTY1", "EMPTY2"}, {"SAME.A", "OTHER.B"}, {"ONE.DAT", "T1.DAT"}, {"ONE.DAT", "T2.DAT"},
      {"ONE.DAT", "T3.DAT"}, {hidden, "H.TXT"},     {"RO.TXT", "RO2.TXT"}};
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // Only files with a candidate of equal size text are opened, those that
  // differ included.
  EXPECT_EQ(m.opened.size(), 16u);
  for (const char* alone : {"DST\\TWIN", "DST\\DEEP", "SUB\\"}) {
    for (const std::string& path : m.opened) EXPECT_EQ(path.find(alone), std::string::npos) << path;
  }
  EXPECT_EQ(m.opened.count("C:\\SRC\\NAME.TXT    "), 1u);

  // ONE.DAT's three pairs come in the order of the target files.
  std::vector<std::string> one_targets;
  for (const FoundPair& p : pairs) {
    if (p.source == "ONE.DAT") one_targets.push_back(p.target);
  }
  std::vector<std::string> expected_targets;
  for (const std::string& t : targets) {
    if (t.rfind("T", 0) == 0 && t.find(".DAT") != std::string::npos) expected_targets.push_back(t);
  }
  EXPECT_EQ(one_targets, expected_targets);
  for (const FoundPair& p : pairs) {
    if (p.source == "EMPTY1") {
      EXPECT_EQ(p.size, "0");
    } else if (p.source == "RO.TXT") {
      EXPECT_EQ(p.size, "15");
    }
  }
}

TEST(CrossSearch, RecordsTheFieldsAndAnnouncesEachPairUnderBothPanes) {
  TempTree tree;
  tree.file("SRC/A.TXT", bytes(300000, 'q'));
  tree.file("DST/LONGNAME.TXT", bytes(300000, 'q'));
  ScriptedMachine m(test::drive_c(tree));
  std::string source_record;
  std::string target_record;
  std::string size_record;
  long bells = 0;
  test::at_main_screen(m, [&] {
    test::mark(kSource, "C:\\SRC");
    test::mark(kTarget, "C:\\DST");
    long before = m.screen().bells();
    search_cross();
    bells = m.screen().bells() - before;
    char record[13];
    stream_seek(pairs.name_stream(kSource), 0, 0);
    stream_read(pairs.name_stream(kSource), record, 13);
    source_record.assign(record, 13);
    stream_seek(pairs.name_stream(kTarget), 0, 0);
    stream_read(pairs.name_stream(kTarget), record, 13);
    target_record.assign(record, 13);
    stream_seek(pairs.size_stream(), 0, 0);
    stream_read(pairs.size_stream(), record, 7);
    size_record.assign(record, 7);
    EXPECT_EQ(pairs.count(), 1);
    EXPECT_EQ(pairs.dir(kSource, 0), test::dir_number(kSource, "C:\\SRC"));
    EXPECT_EQ(pairs.dir(kTarget, 0), test::dir_number(kTarget, "C:\\DST"));
  });
  EXPECT_EQ(source_record, std::string("A.TXT       \0", 13));
  EXPECT_EQ(target_record, std::string("LONGNAME.TXT\0", 13));
  EXPECT_EQ(size_record, std::string("300000\0", 7));
  EXPECT_EQ(test::text(m, 5, 22, 34), "A.TXT        [     300000 Byte ]  ");
  EXPECT_EQ(test::text(m, 43, 22, 34), "LONGNAME.TXT [     300000 Byte ]  ");
  EXPECT_EQ(bells, 2);
}

// The root's path is the bare drive: its files are "C:\NAME".
TEST(CrossSearch, FilesInADriveRootTakePart) {
  TempTree tree;
  tree.file("ROOT.TXT", "in the root");
  tree.file("DST/COPY.TXT", "in the root");
  ScriptedMachine m(test::drive_c(tree));
  std::vector<FoundPair> pairs;
  test::at_main_screen(m, [&] {
    pane[kSource].marks[0] = 1;
    test::mark(kTarget, "C:\\DST");
    search_cross();
    pairs = test::pair_table();
  });
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].source, "ROOT.TXT");
  EXPECT_EQ(pairs[0].source_dir, 0);
}

TEST(CrossSearch, TakesTheFirst2046FilesOfADirectory) {
  TempTree tree;
  for (int i = 0; i < 2047; ++i) {
    char name[16];
    snprintf(name, sizeof name, "SRC/F%04d.TXT", i);
    tree.file(name, "z");
  }
  tree.file("DST/Z.TXT", "z");
  ScriptedMachine m(test::drive_c(tree));
  std::vector<std::string> order = names_in(m, "C:\\SRC");
  ASSERT_EQ(order.size(), 2047u);
  std::vector<FoundPair> pairs = cross_search_of(m);
  ASSERT_EQ(pairs.size(), 2046u);
  for (size_t i = 0; i < pairs.size(); ++i) ASSERT_EQ(pairs[i].source, order[i]);
}

// What the limits leave out is told outside the screen, with the figures;
// a search that reaches a limit without passing it tells nothing.
TEST(CrossSearch, TellsTheLimitsItPassed) {
  struct Case {
    int sources, targets;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {100, 100, {}},
      {101, 101, {"10,000 pairs: the limit; delete copies and press G for more"}},
      {2046, 1, {}},
      {2101, 1, {"C:\\SRC: 2,101 files, the first 2,046 compared"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sources) + " x " + std::to_string(c.targets));
    TempTree tree;
    for (int i = 0; i < c.sources; ++i) tree.file("SRC/S" + std::to_string(i), "");
    for (int i = 0; i < c.targets; ++i) tree.file("DST/T" + std::to_string(i), "");
    ScriptedMachine m(test::drive_c(tree));
    cross_search_of(m);
    EXPECT_EQ(m.notices(), c.notices);
  }
}

TEST(CrossSearch, StopsRecordingAtTenThousandPairs) {
  TempTree tree;
  for (int i = 0; i < 101; ++i) tree.file("SRC/S" + std::to_string(i), "");
  for (int i = 0; i < 100; ++i) tree.file("DST/T" + std::to_string(i), "");
  ScriptedMachine m(test::drive_c(tree));
  std::vector<std::string> sources = names_in(m, "C:\\SRC");
  std::vector<std::string> targets = names_in(m, "C:\\DST");
  std::vector<FoundPair> pairs = cross_search_of(m);
  ASSERT_EQ(pairs.size(), 10000u);
  EXPECT_EQ(pairs[9999].source, sources[99]);
  EXPECT_EQ(pairs[9999].target, targets[99]);
  // Only the first 10,000 are announced, so the last messages are those of
  // pair 9,999.
  EXPECT_EQ(m.screen().bells(), 20000);
  EXPECT_EQ(test::trim_fill(test::text(m, 5, 22, 12)), sources[99]);
  EXPECT_EQ(test::trim_fill(test::text(m, 43, 22, 12)), targets[99]);
}

TEST(CrossSearch, AFileThatDoesNotOpenGivesBothMessagesCut) {
  for (const char* failing : {"BAD.TXT", "GOOD.TXT"}) {
    TempTree tree;
    tree.file("SRC/BAD.TXT", "12345");
    tree.file("DST/GOOD.TXT", "12345");
    tree.file("SRC/NEXT.TXT", "1234567");
    tree.file("DST/NEXT2.TXT", "1234567");
    test::FaultyMachine m(test::drive_c(tree));
    m.fail(ScriptedMachine::Op::kOpen, failing);
    std::vector<FoundPair> pairs = cross_search_of(m);
    ASSERT_EQ(pairs.size(), 1u) << failing;
    EXPECT_EQ(pairs[0].source, "NEXT.TXT");
    EXPECT_EQ(m.open_files, 0) << "the file that opened is closed again";
    EXPECT_EQ(test::announced(m, kSource, "BAD.TXT      FILE OPEN E"), 1) << failing;
    EXPECT_EQ(test::announced(m, kTarget, "GOOD.TXT     FILE OPEN E"), 1) << failing;
    EXPECT_EQ(test::occurrences(m.output(), "FILE OPEN ER"), 0);
    EXPECT_EQ(m.screen().bells(), 4) << "two messages for the failure, two for the pair";
    // The target is never opened after its source failed, and nothing is
    // read of a pair that did not open.
    EXPECT_EQ(m.opened.count("C:\\DST\\GOOD.TXT    "), 0u) << failing;
    for (const std::string& path : m.read_from) EXPECT_NE(path.find("NEXT"), std::string::npos) << path;
  }
}

// A file that cannot be read to its end is no copy: as written, a read that
// failed or brought nothing ended the comparison with "identical".
TEST(CrossSearch, AFileThatFailsToReadIsNoCopy) {
  struct Case {
    const char* failing;
    int reads_before_failure;
  };
  for (Case c : {Case{"R1.BIN", 0}, Case{"R2.BIN", 0}, Case{"R2.BIN", 1}}) {
    TempTree tree;
    tree.file("SRC/R1.BIN", bytes(300000, 'r'));
    tree.file("DST/R2.BIN", bytes(300000, 'r'));
    test::FaultyMachine m(test::drive_c(tree));
    m.path_part = c.failing;
    m.reads_before_failure = c.reads_before_failure;
    EXPECT_TRUE(cross_search_of(m).empty()) << c.failing << " failing after " << c.reads_before_failure;
  }
  TempTree tree;
  tree.file("SRC/R1.BIN", bytes(300000, 'r'));
  tree.file("DST/R2.BIN", bytes(300000, 'r'));
  ScriptedMachine m(test::drive_c(tree));
  m.fail(ScriptedMachine::Op::kRead, "R2.BIN");
  EXPECT_TRUE(cross_search_of(m).empty()) << "the machine's own read failure";
}

// Past their heads long files are read in rounds of pieces: every byte to
// the last is compared, a read that fails in any round or that brings the
// bytes a few at a time is seen as such, and a file changed since it was
// first read is no copy.
TEST(CrossSearch, LongFilesAreComparedToTheirLastByte) {
  // Every piece alike: bytes left from an earlier piece would pass for the
  // ones a failed read did not bring.
  std::string body(256 * 1024 + 9 * 1024 * 1024 + 5, '\0');
  for (size_t k = 0; k < body.size(); ++k) body[k] = static_cast<char>(k % (64 * 1024) * 131 % 251);
  struct Case {
    const char* what;
    size_t changed_at;  // in the target's copy; npos: none
    int reads_before_failure;
    size_t read_cap;
    size_t pairs;
  };
  const size_t none = std::string::npos;
  for (Case c : {Case{"identical", none, -1, 0, 1}, Case{"last byte", body.size() - 1, -1, 0, 0},
                 Case{"second round", 256 * 1024 + 7 * 1024 * 1024 + 3, -1, 0, 0},
                 Case{"a read failing late", none, 30, 0, 0}, Case{"short reads", none, -1, 100000, 1}}) {
    TempTree tree;
    tree.file("SRC/L1.BIN", body);
    std::string copy = body;
    if (c.changed_at != none) copy[c.changed_at] = static_cast<char>(copy[c.changed_at] + 1);
    tree.file("DST/L2.BIN", copy);
    test::FaultyMachine m(test::drive_c(tree));
    m.path_part = "L2.BIN";
    m.reads_before_failure = c.reads_before_failure;
    m.read_cap = c.read_cap;
    EXPECT_EQ(cross_search_of(m).size(), c.pairs) << c.what;
    EXPECT_EQ(m.open_files, 0) << c.what;
  }
}

// The DOS screen says FILE OPEN ERROR for a file that does not open and
// nothing for one that cannot be read: the user learns of both, once a file
// and with the host's reason, outside it.
TEST(CrossSearch, FilesThatCannotBeReadAreToldOnceWithTheirReasons) {
  TempTree tree;
  for (int k = 1; k <= 4; ++k) {
    std::string content = bytes(300, static_cast<char>('a' + k));
    tree.file("SRC/A" + std::to_string(k) + ".BIN", content);
    tree.file("DST/B" + std::to_string(k) + ".BIN", content);
  }
  ScriptedMachine m(test::drive_c(tree));
  m.fail(ScriptedMachine::Op::kRead, "A1.BIN", platform::kDosAccessDenied, -1, EIO);
  m.fail(ScriptedMachine::Op::kRead, "B2.BIN", platform::kDosAccessDenied, -1, EIO);
  m.fail(ScriptedMachine::Op::kOpen, "B3.BIN", platform::kDosAccessDenied, -1, EMFILE);
  std::vector<FoundPair> pairs = cross_search_of(m);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].source, "A4.BIN");
  EXPECT_EQ(m.notices(),
            std::vector<std::string>{"3 files could not be read: Input/output error (2), Too many open files (1)"});

  // A marked directory that cannot be read hides its files as well.
  TempTree two;
  two.file("SRC/A.BIN", "same");
  two.file("DST/B.BIN", "same");
  two.file("DST2/C.BIN", "same");
  ScriptedMachine d(test::drive_c(two));
  test::at_main_screen(d, [&] {
    d.fail(ScriptedMachine::Op::kFind, "DST2", platform::kDosNoMoreFiles, -1, EIO);
    test::mark(kSource, "C:\\SRC");
    test::mark(kTarget, "C:\\DST");
    test::mark(kTarget, "C:\\DST2");
    search_cross();
    EXPECT_EQ(test::pair_table().size(), 1u);
  });
  EXPECT_EQ(d.notices(), std::vector<std::string>{"1 directory could not be read: Input/output error (1)"});

  TempTree clean;
  clean.file("SRC/A.BIN", "same");
  clean.file("DST/B.BIN", "same");
  ScriptedMachine quiet(test::drive_c(clean));
  EXPECT_EQ(cross_search_of(quiet).size(), 1u);
  EXPECT_TRUE(quiet.notices().empty());
}

// Every directory marked is held open during a search, and read ahead:
// under a low limit on descriptors that must still leave room for the
// files, or every comparison fails. Where there truly is no room, the
// search says so. Each limit runs in a child process of its own.
TEST(CrossSearch, FindsEveryCopyUnderALowDescriptorLimit) {
  TempTree tree;
  constexpr int kDirs = 40;
  for (int d = 0; d < kDirs; ++d) {
    for (int k = 0; k < 5; ++k) {
      std::string content = "copy " + std::to_string(d) + " " + std::to_string(k);
      std::string name = "/F" + std::to_string(k) + ".TXT";
      tree.file("SRC/S" + std::to_string(d) + name, content);
      tree.file("DST/T" + std::to_string(d) + name, content);
    }
  }
  // With `spare` set, every descriptor below the limit but that many is
  // taken first.
  auto search_under = [&](rlim_t limit, int spare = -1) {
    rlimit r{limit, limit};
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(3);
    if (spare >= 0) {
      std::vector<int> taken;
      for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
      for (int k = 0; k < spare && !taken.empty(); ++k) {
        close(taken.back());
        taken.pop_back();
      }
    }
    ScriptedMachine m(test::drive_c(tree));
    size_t found = 0;
    test::at_main_screen(m, [&] {
      for (int d = 0; d < kDirs; ++d) {
        test::mark(kSource, "C:\\SRC\\S" + std::to_string(d));
        test::mark(kTarget, "C:\\DST\\T" + std::to_string(d));
      }
      search_cross();
      found = test::pair_table().size();
    });
    fprintf(stderr, "pairs=%zu notices=%zu %s\n", found, m.notices().size(),
            m.notices().empty() ? "" : m.notices()[0].c_str());
    _exit(0);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(search_under(20), ::testing::ExitedWithCode(0), "pairs=200 notices=0 \n");
  // Room for the drive's root and the directory walked to, none for a file.
  EXPECT_EXIT(search_under(64, 2), ::testing::ExitedWithCode(0),
              "pairs=0 notices=1 200 files could not be read: Too many open files \\(200\\)");
}

// A short file is first read for its last block only; when a copy of it
// turns up, it is read whole as it is then, or, when it was seen whole
// ahead, looked at again. Changed at its start meanwhile, it is no longer
// a copy.
TEST(CrossSearch, AFileChangedAfterItsLastBlockWasReadIsNoCopy) {
  enum class After { kNothing, kChanged, kRemoved };
  struct Case {
    const char* what;
    After after;
    size_t pairs;
    std::vector<std::string> notices;
  } cases[] = {
      {"unchanged", After::kNothing, 1, {}},
      {"changed", After::kChanged, 0, {}},
      {"removed", After::kRemoved, 0, {"1 file could not be read: No such file or directory (1)"}},
  };
  for (const Case& c : cases) {
    for (bool seen_ahead : {false, true}) {
      TempTree tree;
      std::string body = bytes(16384, 'b');
      tree.file("SRC/A.BIN", body);
      tree.file("DST/B.BIN", body);
      test::FaultyMachine m(test::drive_c(tree));
      auto change = [&] {
        if (c.after == After::kRemoved) fs::remove(tree.path("SRC/A.BIN"));
        if (c.after != After::kChanged) return;
        std::string changed = body;
        changed[0] = 'c';
        tree.file("SRC/A.BIN", changed);
      };
      if (seen_ahead) {
        // Both read whole ahead, their ends alike; A changes once met.
        m.before(ScriptedMachine::Op::kOpen, "B.BIN", change);
      } else {
        m.path_part = "A.BIN";
        m.after_first_read = change;
      }
      std::string what = std::string(c.what) + (seen_ahead ? ", seen ahead" : "");
      EXPECT_EQ(cross_search_of(m).size(), c.pairs) << what;
      EXPECT_EQ(m.notices(), c.notices) << what;
    }
  }
}

// Two files found the same by the threads that opened them ahead are
// copies only as those files: one changed after it was opened ahead is
// compared as it is now.
TEST(CrossSearch, AFileChangedAfterItWasFoundTheSameAheadIsComparedAsItIsNow) {
  struct Case {
    size_t size;
    size_t changed;  // past a longer file's head, which is compared first
  } cases[] = {{16384, 0}, {600000, 400000}};
  for (const Case& c : cases) {
    TempTree tree;
    std::string body = bytes(c.size, 'b');
    tree.file("SRC/A.BIN", body);
    tree.file("DST/B.BIN", body);
    ScriptedMachine m(test::drive_c(tree));
    m.before(ScriptedMachine::Op::kOpenAhead, "A.BIN", [&] {
      std::string changed = body;
      changed[c.changed] = 'c';
      usleep(10000);  // past the coarse clock of change times
      tree.file("SRC/A.BIN", changed);
    });
    EXPECT_TRUE(cross_search_of(m).empty()) << c.size;
  }
}

// One host file reached by two paths is skipped silently: deleting "one
// copy" would delete the only one.
TEST(CrossSearch, AFileIsNeverPairedWithItself) {
  TempTree tree;
  tree.file("SRC/A.TXT", "linked");
  tree.dir("DST");
  ASSERT_EQ(::link(tree.path("SRC/A.TXT").c_str(), tree.path("DST/L.TXT").c_str()), 0);
  test::FaultyMachine m(test::drive_c(tree));
  EXPECT_TRUE(cross_search_of(m).empty());
  EXPECT_EQ(m.screen().bells(), 0);
  EXPECT_EQ(m.opened.size(), 2u);
  EXPECT_TRUE(m.read_from.empty()) << "one file reached twice is never read";
}

// An overlay shows C:\SRC again as C:\DST: each file keeps its inode but
// shows another device, and must not be its own copy.
TEST(CrossSearch, AFileSeenTwiceThroughAnOverlayIsNotItsOwnCopy) {
  std::string refused = test::Overlay::refused();
  if (!refused.empty()) GTEST_SKIP() << "no overlay here: " << refused;
  TempTree tree;
  tree.file("SRC/A.TXT", "twin bytes");
  tree.file("SRC/B.TXT", "twin bytes");
  tree.dir("DST");
  test::Overlay overlay;
  ASSERT_TRUE(overlay.mount(tree.path("SRC"), tree.path("DST"))) << overlay.why();
  ScriptedMachine m(test::drive_c(tree));
  std::vector<FoundPair> pairs = cross_search_of(m);
  ASSERT_EQ(pairs.size(), 2u);
  for (const FoundPair& p : pairs) EXPECT_NE(p.source, p.target);
}

// C:\SRC is the upper directory of an overlay shown as C:\DST. A file of
// the lower directory, once changed through the overlay, is copied up: the
// overlay reports the lower file's inode for it, the upper directory the
// copy's own. They are still one file, whether the layers were given to the
// mount by absolute paths or by paths relative to the mounter's directory
// (which the mount table does not keep), even one from which they cannot
// be found again. A lower file and an equal upper one of another name are
// two.
TEST(CrossSearch, AnOverlaysUpperDirectoryIsNeverACopyOfItsMergedView) {
  std::string refused = test::Overlay::refused();
  if (!refused.empty()) GTEST_SKIP() << "no overlay here: " << refused;
  struct CopyUp {
    const char* what;
    void (*copy_up)(const std::string& merged_file);
  } copy_ups[] = {
      {"by a change of contents", [](const std::string& f) { std::ofstream(f, std::ios::app) << "changed"; }},
      {"by a change of permissions", [](const std::string& f) { fs::permissions(f, fs::perms::owner_all); }},
  };
  struct Mount {
    const char* what;
    bool (*mount)(test::Overlay&, const TempTree&);
  } mounts[] = {
      {"by absolute paths",
       [](test::Overlay& o, const TempTree& t) {
         return o.mount(t.path("LOWER"), t.path("SRC"), t.path("WORK"), t.path("DST"));
       }},
      {"from the directory above the mount point",
       [](test::Overlay& o, const TempTree& t) {
         return o.mount_from(t.root(), "LOWER", "SRC", "WORK", t.path("DST"));
       }},
      {"from two directories above",
       [](test::Overlay& o, const TempTree& t) {
         fs::path root(t.root());
         std::string r = root.filename().string();
         return o.mount_from(root.parent_path().string(), r + "/LOWER", r + "/SRC", r + "/WORK", t.path("DST"));
       }},
      {"from a directory neither the mount point nor above it",
       [](test::Overlay& o, const TempTree& t) {
         t.dir("ELSE/WHERE");
         return o.mount_from(t.path("ELSE/WHERE"), "../../LOWER", "../../SRC", "../../WORK", t.path("DST"));
       }},
  };
  for (const Mount& how : mounts) {
    for (const CopyUp& c : copy_ups) {
      SCOPED_TRACE(std::string(how.what) + ", " + c.what);
      TempTree tree;
      tree.file("LOWER/F3.BIN", std::string(7000, 'f'));
      tree.file("LOWER/K.TXT", "kept twice");
      tree.file("SRC/K2.TXT", "kept twice");
      tree.dir("WORK");
      tree.dir("DST");
      test::Overlay overlay;
      ASSERT_TRUE(how.mount(overlay, tree)) << overlay.why();
      c.copy_up(tree.path("DST/F3.BIN"));
      ASSERT_TRUE(tree.exists("SRC/F3.BIN"));
      ScriptedMachine m(test::drive_c(tree));
      std::vector<FoundPair> pairs = cross_search_of(m);
      ASSERT_EQ(pairs.size(), 1u);
      EXPECT_EQ(pairs[0].source, "K2.TXT");
      EXPECT_EQ(pairs[0].target, "K.TXT");
    }
  }
}

TEST(CrossSearch, TwoDrivesOnOneDirectoryPairOnlyRealCopies) {
  TempTree tree;
  tree.file("X/A.TXT", "copy");
  tree.file("X/B.TXT", "copy");
  ScriptedMachine::Options o = test::drive_c(tree);
  o.drives['D'] = tree.root();
  ScriptedMachine m(o);
  std::vector<FoundPair> pairs;
  test::at_main_screen(m, [&] {
    test::switch_to_drive_d(kTarget);
    test::mark(kSource, "C:\\X");
    test::mark(kTarget, "D:\\X");
    search_cross();
    pairs = test::pair_table();
  });
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_NE(pairs[0].source, pairs[0].target);
  EXPECT_NE(pairs[1].source, pairs[1].target);
}

struct MarksCase {
  int n;
  std::string expected;  // bytes written, "" for none
};

std::string marks_at(const char* left, const char* right) {
  return "\x1b[2;38H" + test::sjis(left) + "\x1b[2;42H" + test::sjis(right);
}

TEST(ShowBusyMarks, SwapsEveryTenAndTurnsRedForAComparison) {
  const std::string still = marks_at("\x1b[33m●\x1b[0m", "\x1b[32m○\x1b[0m");
  const std::string swapped = marks_at("\x1b[32m○\x1b[0m", "\x1b[33m●\x1b[0m");
  const std::string red = marks_at("\x1b[31m●\x1b[0m", "\x1b[31m●\x1b[0m");
  const std::vector<MarksCase> cases = {
      {0, still}, {20, still}, {2040, still}, {10, swapped}, {30, swapped}, {9990, swapped},
      {9999, red}, {1, ""},    {15, ""},      {9998, ""},    {2047, ""},
  };
  TempTree tree;
  ScriptedMachine m(test::drive_c(tree));
  test::at_main_screen(m, [&] {
    for (const MarksCase& c : cases) {
      size_t before = m.output().size();
      show_busy_marks(c.n);
      EXPECT_EQ(m.output().substr(before), c.expected) << "n = " << c.n;
    }
  });
}

}  // namespace
