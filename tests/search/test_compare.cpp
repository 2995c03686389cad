/*
 * Checks the verdict compare_paths gives on two files of a temporary tree seen as drive C.
 * Contents are generated so that one byte, the length or an injected fault decides the result.
 * Each comparison goes through compare_in, which runs it on the faulty machine and also checks
 * that no file stays open. Faults are set on the machine beforehand and touch the file whose path
 * contains path_part.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "search/compare.h"
#include "search/faulty_machine.h"
#include "support/session.h"

namespace {

using test::FaultyMachine;
using test::TempTree;

// Bytes that never repeat within a chunk, so that a misplaced chunk differs.
std::string pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  // i * 7 alone would repeat every 256 bytes; i / 251 shifts each round. Byte 0 is 0, byte 256 is
  // 1 and byte 131072 is 10.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
  return s;
}

Sameness compare_in(FaultyMachine& m, const char* a, const char* b) {
  // Holds a value even if the body never runs, so such a run cannot pass for a content verdict.
  Sameness result = Sameness::kOpenFailed;
  m.run([&] { result = compare_paths(a, b); });
  EXPECT_EQ(m.open_files, 0) << "both files are closed again";
  return result;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct ContentCase {
  const char* name;
  std::string a;
  std::string b;
  Sameness expected;
};

// Keeps a failure message to the case name instead of a dump of both contents.
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class CompareContents : public ::testing::TestWithParam<ContentCase> {};

// Files of 300,000 bytes span several large reads, so a fault in the chunk
// loop (a lost tail, a stale buffer) shows.
TEST_P(CompareContents, DecidesByEveryByte) {
  const ContentCase& c = GetParam();
  TempTree tree;
  tree.file("A.BIN", c.a);
  tree.file("B.BIN", c.b);
  FaultyMachine m(test::drive_c(tree));
  EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\B.BIN"), c.expected) << c.name;
}

// Takes the string by value, so the caller's contents stay intact; at must lie inside it.
std::string with_byte(std::string s, size_t at, char value) {
  s[at] = value;
  return s;
}

// 'x' is 120, while the pattern holds 0, 10 and 196 at offsets 0, 131072 and 299999, so each
// replacement is a real change. In the prefix case the first 200000 bytes agree and only the
// length tells.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareContents,
    ::testing::Values(
        ContentCase{"both_empty", "", "", Sameness::kIdentical},
        ContentCase{"equal_several_chunks", pattern(300000), pattern(300000), Sameness::kIdentical},
        ContentCase{"equal_one_chunk_exactly", pattern(131072), pattern(131072), Sameness::kIdentical},
        ContentCase{"last_byte_differs", pattern(300000), with_byte(pattern(300000), 299999, 'x'),
                    Sameness::kDifferent},
        ContentCase{"first_byte_differs", pattern(300000), with_byte(pattern(300000), 0, 'x'),
                    Sameness::kDifferent},
        ContentCase{"byte_after_first_chunk_differs", pattern(300000),
                    with_byte(pattern(300000), 131072, 'x'), Sameness::kDifferent},
        ContentCase{"one_a_prefix_of_the_other", pattern(300000), pattern(200000), Sameness::kDifferent},
        ContentCase{"one_empty", "", "x", Sameness::kDifferent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComparePaths, ShortButValidReadsAreNoDifference) {
  TempTree tree;
  tree.file("A.BIN", pattern(300000));
  tree.file("B.BIN", pattern(300000));
  tree.file("C.BIN", with_byte(pattern(300000), 299999, 'x'));
  FaultyMachine m(test::drive_c(tree));
  m.path_part = "B.BIN";
  m.read_cap = 1000;  // the other file comes in large reads
  EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\B.BIN"), Sameness::kIdentical);
  // The cap of 1000 stays in force and moves to C.BIN, whose only difference is its last byte:
  // short reads must still be followed to the end.
  m.path_part = "C.BIN";
  EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\C.BIN"), Sameness::kDifferent);
}

// A read that fails, on either side, at the start or half-way, means
// different: the file was not seen to its end.
TEST(ComparePaths, AFailedReadMeansDifferent) {
  struct Case {
    const char* failing;
    int reads_before_failure;
  };
  // Both files hold the same bytes, so only the failed read can make the result kDifferent.
  for (Case c : {Case{"A.BIN", 0}, Case{"A.BIN", 1}, Case{"B.BIN", 0}, Case{"B.BIN", 1}}) {
    TempTree tree;
    tree.file("A.BIN", pattern(300000));
    tree.file("B.BIN", pattern(300000));
    FaultyMachine m(test::drive_c(tree));
    m.path_part = c.failing;
    m.reads_before_failure = c.reads_before_failure;
    EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\B.BIN"), Sameness::kDifferent)
        << c.failing << " failing after " << c.reads_before_failure << " reads";
  }
}

TEST(ComparePaths, AFileThatChangesSizeWhileReadIsDifferent) {
  for (bool grows : {false, true}) {
    TempTree tree;
    tree.file("A.BIN", pattern(300000));
    tree.file("B.BIN", pattern(300000));
    FaultyMachine m(test::drive_c(tree));
    m.path_part = "B.BIN";
    m.after_first_read = [&] {
      if (grows) {
        // The temporary stream closes at the end of the statement, so the four bytes are in the
        // file before the next read. The first 300000 bytes still agree.
        std::ofstream(tree.path("B.BIN"), std::ios::binary | std::ios::app) << "more";
      } else {
        std::filesystem::resize_file(tree.path("B.BIN"), 150000);
      }
    };
    EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\B.BIN"), Sameness::kDifferent) << (grows ? "grows" : "shrinks");
  }
}

TEST(ComparePaths, OneHostFileIsNeverItsOwnCopy) {
  TempTree tree;
  tree.file("A.BIN", pattern(1000));
  tree.dir("SUB");
  // A hard link gives one file two paths; equal bytes alone would yield kIdentical, so kSameFile
  // shows that identity is checked.
  ASSERT_EQ(::link(tree.path("A.BIN").c_str(), tree.path("SUB/L.BIN").c_str()), 0);
  FaultyMachine m(test::drive_c(tree));
  EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\A.BIN"), Sameness::kSameFile);
  EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\SUB\\L.BIN"), Sameness::kSameFile);
  // Trailing blanks, as in a filled name field, must still reach the file.
  EXPECT_EQ(compare_in(m, "C:\\SUB\\L.BIN", "C:\\A.BIN        "), Sameness::kSameFile);
}

TEST(ComparePaths, AFileThatDoesNotOpen) {
  TempTree tree;
  tree.file("A.BIN", "x");
  FaultyMachine m(test::drive_c(tree));
  EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\NONE.BIN"), Sameness::kOpenFailed);
  EXPECT_EQ(compare_in(m, "C:\\NONE.BIN", "C:\\A.BIN"), Sameness::kOpenFailed);
  // Only one open fails. Both paths name the same file, yet that failure must win over kSameFile.
  m.fail(platform::ScriptedMachine::Op::kOpen, "A.BIN", platform::kDosAccessDenied, 1);
  EXPECT_EQ(compare_in(m, "C:\\A.BIN", "C:\\A.BIN"), Sameness::kOpenFailed);
}

}  // namespace
