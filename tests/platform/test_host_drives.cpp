#include "platform/host_drives.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/cp932.h"
#include "platform/dos_name_table.h"
#include "platform/files_ahead.h"
#include "support/overlay.h"
#include "support/temp_tree.h"

namespace {

using platform::FileIdentity;
using platform::FindData;
using platform::HostDrives;
using test::sjis;
namespace fs = std::filesystem;

constexpr uint8_t kAll = 0x17;

struct Entry {
  std::string name;  // UTF-8
  uint8_t attr;
  uint64_t size;
  bool operator<(const Entry& o) const { return name < o.name; }
  bool operator==(const Entry& o) const { return name == o.name && attr == o.attr && size == o.size; }
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.name << "/" << int(e.attr) << "/" << e.size; }

// Every entry of a directory search, in the order given.
std::vector<Entry> list(HostDrives& drives, const std::string& dir_utf8, uint8_t attr) {
  std::vector<Entry> out;
  FindData f;
  std::string pattern = sjis(dir_utf8 + "\\*.*");
  for (int rc = drives.find_first(pattern.c_str(), attr, f); rc == platform::kDosOk; rc = drives.find_next(f)) {
    out.push_back({platform::cp932_to_utf8(f.name), f.attr, f.size});
  }
  return out;
}

std::set<std::string> names(const std::vector<Entry>& entries) {
  std::set<std::string> out;
  for (const Entry& e : entries) out.insert(e.name);
  return out;
}

// The whole contents of a file opened through a DOS path, or "<error N>".
std::string read_dos(HostDrives& drives, const std::string& path_utf8) {
  int h = -1;
  std::string path = sjis(path_utf8);
  if (int rc = drives.open_read(path.c_str(), h)) return "<error " + std::to_string(rc) + ">";
  std::string out;
  char buf[7];  // small, so that several reads are needed
  long n;
  while ((n = drives.read(h, buf, sizeof buf)) > 0) out.append(buf, n);
  drives.close(h);
  return n < 0 ? "<read error>" : out;
}

std::string host_path(HostDrives& drives, const std::string& path_utf8) {
  return drives.host_path(sjis(path_utf8).c_str());
}

int open_rc(HostDrives& drives, const std::string& path_utf8) {
  int h = -1;
  int rc = drives.open_read(sjis(path_utf8).c_str(), h);
  if (rc == 0) drives.close(h);
  return rc;
}

// Sets the file aside and removes it: the error of the step that failed,
// or 0.
int delete_rc(HostDrives& drives, const std::string& path_utf8) {
  platform::AsideFile a;
  if (int rc = drives.set_aside(sjis(path_utf8).c_str(), a)) return rc;
  return drives.delete_aside(a);
}

int identify_rc(HostDrives& drives, const std::string& path_utf8) {
  FileIdentity id;
  return drives.identify_path(sjis(path_utf8).c_str(), id);
}

mode_t mode_of(const std::string& host) {
  struct stat st {};
  lstat(host.c_str(), &st);
  return st.st_mode & 07777;
}

// The descriptors this process has open.
size_t open_descriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A tree with drive C: at <tree>/c, started at its root.
class HostDrivesTest : public ::testing::Test {
 protected:
  HostDrivesTest() { tree.dir("c"); }
  HostDrives drives_at(const std::string& current = "c") {
    return HostDrives({{'C', tree.path("c")}}, tree.path(current));
  }
  test::TempTree tree;
};

struct NamingCase {
  const char* label;
  std::vector<const char*> files;     // created in c/d in this order, each holding its own name
  std::vector<std::string> expected;  // UTF-8 DOS names, in listing order
};

// Each presented name opens the host file it stands for, and each host file
// has exactly one name; entries come, and aliases are numbered, in the byte
// order of the host names, whatever order they were made in.
TEST_F(HostDrivesTest, PresentsEveryEntryByAnUnambiguous83Name) {
  std::vector<NamingCase> cases = {
      {"long names", {"short.txt", "longfileother.txt", "longfilename.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT", "SHORT.TXT"}},
      {"case clash", {"readme.txt", "README.TXT"}, {"README.TXT", "README~1.TXT"}},
      {"not in CP932", {"😀.txt", "photo😀.jpg"}, {"PHOTO_~1.JPG", "_~1.TXT"}},
      {"double-byte", {"表.txt", "能力.doc", "ソフトウェア.txt"}, {"ソフト~1.TXT", "能力.DOC", "表.TXT"}},
      {"forbidden characters",
       {"x[1].txt", "a¥b.txt", "a+b.txt", "p=q;r,s", "a b.txt"},
       {"A_B~1.TXT", "A_B~2.TXT", "A_B~3.TXT", "P_Q_R_~1", "X_1_~1.TXT"}},
      {"alias-like host name", {"longfilename.txt", "LONGFI~1.TXT"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
      {"ten and more",
       {"IMG_20230111.jpg", "IMG_20230105.jpg", "IMG_20230110.jpg", "IMG_20230102.jpg", "IMG_20230108.jpg",
        "IMG_20230101.jpg", "IMG_20230107.jpg", "IMG_20230104.jpg", "IMG_20230109.jpg", "IMG_20230103.jpg",
        "IMG_20230106.jpg"},
       {"IMG_20~1.JPG", "IMG_20~2.JPG", "IMG_20~3.JPG", "IMG_20~4.JPG", "IMG_20~5.JPG", "IMG_20~6.JPG",
        "IMG_20~7.JPG", "IMG_20~8.JPG", "IMG_20~9.JPG", "IMG_2~10.JPG", "IMG_2~11.JPG"}},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(tree.path("c/d"));
    tree.dir("c/d");
    for (const char* f : c.files) tree.file(std::string("c/d/") + f, f);
    std::vector<std::string> hosts(c.files.begin(), c.files.end());
    std::sort(hosts.begin(), hosts.end());
    HostDrives drives = drives_at();
    std::vector<Entry> entries = list(drives, "C:\\D", 0);
    std::vector<std::string> shown;
    for (const Entry& e : entries) shown.push_back(e.name);
    EXPECT_EQ(shown, c.expected);
    std::string dir;
    std::unordered_map<std::string, std::string> by_name;
    ASSERT_TRUE(drives.host_names("C:\\D", dir, by_name));
    EXPECT_EQ(dir, tree.path("c/d"));
    ASSERT_EQ(entries.size(), hosts.size());
    EXPECT_EQ(by_name.size(), entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
      const std::string& name = entries[k].name;
      EXPECT_EQ(read_dos(drives, "C:\\D\\" + name), hosts[k]) << name;
      EXPECT_EQ(host_path(drives, "C:\\D\\" + name), tree.path("c/d/" + hosts[k])) << name;
      EXPECT_EQ(by_name[sjis(name)], hosts[k]) << name;
    }
  }
}

TEST_F(HostDrivesTest, ResolvesNamesWithBackslashTrailBytesCaseAndBlankFill) {
  tree.file("c/ソフト/表.txt", "hyou");
  tree.file("c/ソフト/能.txt", "nou");
  HostDrives drives = drives_at();
  EXPECT_EQ(list(drives, "C:", 16), (std::vector<Entry>{{"ソフト", 16, 0}}));
  std::vector<Entry> sub = list(drives, "C:\\ソフト", kAll);
  ASSERT_EQ(sub.size(), 4u);
  EXPECT_EQ(sub[0].name, ".");
  EXPECT_EQ(sub[1].name, "..");
  EXPECT_EQ(names(sub), (std::set<std::string>{".", "..", "表.TXT", "能.TXT"}));
  // The name field as the searches build it: blank-filled to 12 bytes.
  EXPECT_EQ(read_dos(drives, "C:\\ソフト\\表.TXT      "), "hyou");
  EXPECT_EQ(read_dos(drives, "c:\\ソフト\\能.txt"), "nou");
  EXPECT_EQ(host_path(drives, "C:\\ソフト"), tree.path("c/ソフト"));
  EXPECT_EQ(host_path(drives, "C:"), tree.path("c"));
  // A name keeps standing for its host file after the file is gone.
  fs::remove(tree.path("c/ソフト/表.txt"));
  EXPECT_EQ(host_path(drives, "C:\\ソフト\\表.TXT"), tree.path("c/ソフト/表.txt"));
  EXPECT_EQ(host_path(drives, "C:\\ソフト\\NEVER.TXT"), "");
}

// A drive may be the whole file system.
TEST_F(HostDrivesTest, HostPathsOnADriveRootedAtTheRoot) {
  HostDrives drives({{'C', tree.path("c")}, {'X', "/"}}, tree.path("c"));
  EXPECT_EQ(host_path(drives, "X:"), "/");
  EXPECT_EQ(host_path(drives, "X:\\TMP"), "/tmp");
}

TEST_F(HostDrivesTest, NamesNeedNoSearchBeforeAnOpen) {
  tree.file("c/d/longfilename.txt", "long");
  HostDrives drives = drives_at();
  EXPECT_EQ(read_dos(drives, "C:\\D\\LONGFI~1.TXT    "), "long");
}

// Each presented name with the host file it opens, in listing order.
std::vector<std::pair<std::string, std::string>> named_files(HostDrives& drives, const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Entry& e : list(drives, dir, 0)) out.emplace_back(e.name, read_dos(drives, dir + "\\" + e.name));
  return out;
}

// The regression: a directory read again after changes must not renumber its
// aliases, or a name kept in the pair table would come to mean another file.
// Names given once stay, gone or not; new entries take numbers never given;
// also when the directory is read again ahead of its listing.
TEST_F(HostDrivesTest, AnAliasKeepsNamingItsFileAfterOtherEntriesComeAndGo) {
  for (bool ahead : {false, true}) {
    const std::string dir = ahead ? "c/ahead/" : "c/d/";
    const std::string dos = ahead ? "C:\\AHEAD" : "C:\\D";
    for (const char* f : {"longfilename3.txt", "abc.txt", "longfilename1.txt", "longfilename2.txt"}) {
      tree.file(dir + f, f);
    }
    HostDrives drives = drives_at();
    using Named = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(named_files(drives, dos), (Named{{"ABC.TXT", "abc.txt"},
                                               {"LONGFI~1.TXT", "longfilename1.txt"},
                                               {"LONGFI~2.TXT", "longfilename2.txt"},
                                               {"LONGFI~3.TXT", "longfilename3.txt"}}));

    fs::remove(tree.path(dir + "longfilename1.txt"));
    fs::remove(tree.path(dir + "abc.txt"));
    for (const char* f : {"longfilename4.txt", "ABC.TXT", "longfilename0.txt"}) tree.file(dir + f, f);

    drives.hold_directories(ahead);
    const char* dirs[] = {dos.c_str()};
    if (ahead) {
      ASSERT_EQ(drives.read_ahead(dirs, 1, 0), 1u);
    }
    EXPECT_EQ(named_files(drives, dos), (Named{{"ABC~1.TXT", "ABC.TXT"},
                                               {"LONGFI~4.TXT", "longfilename0.txt"},
                                               {"LONGFI~2.TXT", "longfilename2.txt"},
                                               {"LONGFI~3.TXT", "longfilename3.txt"},
                                               {"LONGFI~5.TXT", "longfilename4.txt"}}))
        << dos;
    EXPECT_EQ(open_rc(drives, dos + "\\LONGFI~1.TXT"), platform::kDosFileNotFound);
    EXPECT_EQ(open_rc(drives, dos + "\\ABC.TXT"), platform::kDosFileNotFound);
    drives.hold_directories(false);
  }
}

TEST_F(HostDrivesTest, PresentsOnlyRealDirectoriesAndRegularFiles) {
  test::TempTree outside;
  outside.file("secret.txt", "secret");
  outside.dir("odir");
  tree.file("c/real.txt", "real");
  tree.dir("c/realdir");
  ASSERT_EQ(symlink("real.txt", tree.path("c/filelink").c_str()), 0);
  ASSERT_EQ(symlink("realdir", tree.path("c/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(outside.path("secret.txt").c_str(), tree.path("c/outfile").c_str()), 0);
  ASSERT_EQ(symlink(outside.path("odir").c_str(), tree.path("c/outdir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree.path("c/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.path("c/fifo").c_str(), 0644), 0);
  tree.file("c/.hidden", "h");
  tree.dir("c/.hdir");
  // Sparse: the size text has room for ten digits only.
  tree.file("c/big");
  tree.file("c/huge");
  ASSERT_EQ(truncate(tree.path("c/big").c_str(), 9'999'999'999LL), 0);
  ASSERT_EQ(truncate(tree.path("c/huge").c_str(), 10'000'000'000LL), 0);

  HostDrives drives = drives_at();
  std::vector<Entry> entries = list(drives, "C:", kAll);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<Entry>{{"BIG", 0, 9'999'999'999ULL},
                                         {"HDIR~1", 18, 0},
                                         {"HIDDEN~1", 2, 1},
                                         {"REAL.TXT", 0, 4},
                                         {"REALDIR", 16, 0}}));
  for (const char* name : {"FILELINK", "DIRLINK", "OUTFILE", "OUTDIR", "DANGLING", "FIFO", "HUGE"}) {
    EXPECT_EQ(open_rc(drives, std::string("C:\\") + name), platform::kDosFileNotFound) << name;
    EXPECT_EQ(host_path(drives, std::string("C:\\") + name), "") << name;
  }
  EXPECT_EQ(open_rc(drives, "C:\\DIRLINK\\REAL.TXT"), platform::kDosPathNotFound);
  EXPECT_EQ(open_rc(drives, "C:\\OUTDIR\\SECRET.TXT"), platform::kDosPathNotFound);
  EXPECT_EQ(list(drives, "C:\\OUTDIR", kAll), std::vector<Entry>{});
}

// Whatever a path holds, nothing outside the drive is reached.
TEST_F(HostDrivesTest, APathNeverLeavesTheDrive) {
  tree.file("outside.txt", "outside");
  tree.file("c/f.txt", "inside");
  tree.file("c/sub/g.txt", "g");
  tree.dir("c/swap");
  test::TempTree elsewhere;
  elsewhere.file("secret.txt", "secret");
  HostDrives drives = drives_at();
  ASSERT_EQ(list(drives, "C:\\SWAP", kAll).size(), 2u);
  // A directory that was presented, then replaced by a link leading out.
  fs::remove(tree.path("c/swap"));
  ASSERT_EQ(symlink(elsewhere.root().c_str(), tree.path("c/swap").c_str()), 0);

  const char* paths[] = {"C:\\..\\OUTSIDE.TXT", "C:\\SUB\\..\\..\\OUTSIDE.TXT", "C:\\SUB\\..\\F.TXT",
                         "C:\\.\\F.TXT",        "C:\\\\F.TXT",                 "C:\\SWAP\\SECRET.TXT",
                         "C:\\SUB\\.",          "C:\\SUB\\..",                 "C:F.TXT",
                         "C:\\SUB\\G.TXT\\"};
  for (const char* p : paths) {
    SCOPED_TRACE(p);
    EXPECT_NE(open_rc(drives, p), platform::kDosOk);
    EXPECT_NE(identify_rc(drives, p), platform::kDosOk);
    EXPECT_NE(delete_rc(drives, p), platform::kDosOk);
    EXPECT_EQ(host_path(drives, p), "");
    FindData f;
    EXPECT_NE(drives.find_first((std::string(p) + "\\*.*").c_str(), kAll, f), platform::kDosOk);
  }
  EXPECT_TRUE(tree.exists("outside.txt"));
  EXPECT_TRUE(tree.exists("c/f.txt"));
  EXPECT_TRUE(elsewhere.exists("secret.txt"));
}

struct FilterCase {
  uint8_t attr;
  const char* dir;
  std::vector<Entry> expected;  // sorted by name
};

TEST_F(HostDrivesTest, FiltersBySearchAttributeAsDosDoes) {
  for (const char* base : {"c/", "c/sub/"}) {
    tree.file(std::string(base) + "plain.txt", "p");
    tree.file(std::string(base) + ".hidden", "hh");
    tree.file(std::string(base) + "ro.txt", "rrr");
    tree.chmod(std::string(base) + "ro.txt", 0444);
    tree.dir(std::string(base) + "dir");
    tree.dir(std::string(base) + ".hdir");
  }
  const Entry plain{"PLAIN.TXT", 0, 1}, hidden{"HIDDEN~1", 2, 2}, ro{"RO.TXT", 1, 3}, dir{"DIR", 16, 0},
      hdir{"HDIR~1", 18, 0}, sub{"SUB", 16, 0}, dot{".", 16, 0}, dotdot{"..", 16, 0};
  const FilterCase cases[] = {
      {16, "C:", {dir, plain, ro, sub}},
      {16, "C:\\SUB", {dot, dotdot, dir, plain, ro}},
      {7, "C:", {hidden, plain, ro}},
      {7, "C:\\SUB", {hidden, plain, ro}},
      {0, "C:\\SUB", {plain, ro}},
      {kAll, "C:\\SUB", {dot, dotdot, dir, hdir, hidden, plain, ro}},
      {16 | platform::kAttrOnlyDirectories, "C:", {dir, sub}},
      {16 | platform::kAttrOnlyDirectories, "C:\\SUB", {dot, dotdot, dir}},
      {kAll | platform::kAttrOnlyDirectories, "C:\\SUB", {dot, dotdot, dir, hdir}},
  };
  HostDrives drives = drives_at();
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " attr " + std::to_string(c.attr));
    std::vector<Entry> got = list(drives, c.dir, c.attr);
    if (c.attr & 16 && std::string(c.dir) != "C:") {
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ(got[0].name, ".");  // first, as DOS gives them
      EXPECT_EQ(got[1].name, "..");
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected);
  }
}

// A walk that asks for directories alone leaves the files named as a full
// listing would have named them: aliases of files and directories that
// share a first alias candidate come out in name order either way.
TEST_F(HostDrivesTest, ADirectoriesOnlyListingNamesLikeAFullOne) {
  for (int k = 0; k < 12; ++k) {
    std::string n = std::to_string(k);
    if (k % 3 == 0) {
      tree.dir("c/long shared name " + n);
    } else {
      tree.file("c/long shared name " + n, n);
    }
  }
  HostDrives full = drives_at();
  std::vector<Entry> expected = list(full, "C:", kAll);
  HostDrives walked = drives_at();
  std::vector<Entry> dirs = list(walked, "C:", 16 | platform::kAttrOnlyDirectories);
  EXPECT_EQ(dirs.size(), 4u);
  EXPECT_EQ(list(walked, "C:", kAll), expected);
}

TEST_F(HostDrivesTest, ReadOnlyIsTheOwnerWriteBit) {
  tree.file("c/ro.txt", "x");
  tree.chmod("c/ro.txt", 0464);
  HostDrives drives = drives_at();
  EXPECT_EQ(list(drives, "C:", 0), (std::vector<Entry>{{"RO.TXT", 1, 1}}));
  tree.chmod("c/ro.txt", 0644);
  EXPECT_EQ(list(drives, "C:", 0), (std::vector<Entry>{{"RO.TXT", 0, 1}}));
}

// A file set aside and deleted goes as it is: read-only or not, its
// permissions untouched, as a hard link to it shows.
TEST_F(HostDrivesTest, DeletesOnlyARegularFileAndLeavesItsPermissions) {
  tree.file("c/ro.txt", "ro");
  tree.chmod("c/ro.txt", 0444);
  ASSERT_EQ(link(tree.path("c/ro.txt").c_str(), tree.path("ro-link.txt").c_str()), 0);
  tree.file("c/plain.txt", "p");
  tree.file("c/swapped.txt", "s");
  tree.file("c/piped.txt", "q");
  tree.file("c/target.txt", "t");
  tree.dir("c/dir");
  HostDrives drives = drives_at();
  ASSERT_EQ(list(drives, "C:", kAll).size(), 6u);
  // Replaced after they were presented.
  fs::remove(tree.path("c/swapped.txt"));
  ASSERT_EQ(symlink("target.txt", tree.path("c/swapped.txt").c_str()), 0);
  fs::remove(tree.path("c/piped.txt"));
  ASSERT_EQ(mkfifo(tree.path("c/piped.txt").c_str(), 0644), 0);

  EXPECT_EQ(delete_rc(drives, "C:\\RO.TXT    "), platform::kDosOk);
  EXPECT_FALSE(tree.exists("c/ro.txt"));
  EXPECT_EQ(mode_of(tree.path("ro-link.txt")), 0444u);

  EXPECT_EQ(delete_rc(drives, "c:\\plain.txt   "), platform::kDosOk);
  EXPECT_FALSE(tree.exists("c/plain.txt"));
  EXPECT_EQ(delete_rc(drives, "C:\\PLAIN.TXT"), platform::kDosFileNotFound);

  EXPECT_EQ(delete_rc(drives, "C:\\DIR"), platform::kDosAccessDenied);
  EXPECT_EQ(identify_rc(drives, "C:\\DIR"), platform::kDosAccessDenied);
  EXPECT_TRUE(tree.exists("c/dir"));
  EXPECT_NE(delete_rc(drives, "C:\\SWAPPED.TXT"), platform::kDosOk);
  EXPECT_NE(identify_rc(drives, "C:\\SWAPPED.TXT"), platform::kDosOk);
  EXPECT_TRUE(fs::is_symlink(tree.path("c/swapped.txt")));
  EXPECT_EQ(tree.read("c/target.txt"), "t");
  EXPECT_NE(delete_rc(drives, "C:\\PIPED.TXT"), platform::kDosOk);
  EXPECT_NE(identify_rc(drives, "C:\\PIPED.TXT"), platform::kDosOk);
  EXPECT_TRUE(tree.exists("c/piped.txt"));
  for (const auto& e : fs::directory_iterator(tree.path("c"))) {
    EXPECT_EQ(e.path().filename().string().find(".futago-delete-"), std::string::npos) << e.path();
  }
}

std::string aside_suffix() { return ".futago-delete-" + std::to_string(getpid()); }

// A file set aside keeps its name in a directory "NAME.futago-delete-<pid>"
// made for it beside it, open to its owner alone, that name cut to fit,
// never inside a character; the report's form holds what code page 932 can
// show. The directory goes with the file.
TEST_F(HostDrivesTest, SetAsideMovesTheFileUnderARecognisableNameAndBack) {
  const std::string suffix = aside_suffix();
  const std::string long_ascii(250, 'x');
  std::string long_kana;
  for (int k = 0; k < 84; ++k) long_kana += "あ";  // 252 bytes
  size_t kana_kept = (255 - suffix.size()) / 3 * 3;
  struct Case {
    std::string host;
    std::string dir;    // the directory it is set aside in
    std::string shown;  // UTF-8 of its report form
  } cases[] = {
      {"plain.txt", "plain.txt" + suffix, "plain.txt" + suffix + "\\plain.txt"},
      {"写真.jpg", "写真.jpg" + suffix, "写真.jpg" + suffix + "\\写真.jpg"},
      {"café.txt", "café.txt" + suffix, "caf?.txt" + suffix + "\\caf?.txt"},
      {long_ascii, long_ascii.substr(0, 255 - suffix.size()) + suffix,
       long_ascii.substr(0, 255 - suffix.size()) + suffix + "\\" + long_ascii},
      {long_kana, long_kana.substr(0, kana_kept) + suffix, long_kana.substr(0, kana_kept) + suffix + "\\" + long_kana},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.substr(0, 20));
    tree.file("c/" + c.host, "contents");
    HostDrives drives = drives_at();
    std::vector<Entry> listed = list(drives, "C:", 0);
    ASSERT_EQ(listed.size(), 1u);
    std::string path = sjis("C:\\" + listed[0].name);
    int h = -1;
    ASSERT_EQ(drives.open_read(path.c_str(), h), platform::kDosOk);
    FileIdentity opened;
    ASSERT_EQ(drives.identify(h, opened), platform::kDosOk);
    platform::AsideFile a;
    ASSERT_EQ(drives.set_aside(path.c_str(), a), platform::kDosOk);
    EXPECT_FALSE(tree.exists("c/" + c.host));
    EXPECT_EQ(tree.read("c/" + c.dir + "/" + c.host), "contents");
    struct stat dir {};
    ASSERT_EQ(lstat(tree.path("c/" + c.dir).c_str(), &dir), 0);
    EXPECT_TRUE(S_ISDIR(dir.st_mode));
    EXPECT_EQ(dir.st_mode & 07777, 0700u);
    EXPECT_EQ(a.identity.device, opened.device);
    EXPECT_EQ(a.identity.inode, opened.inode);
    EXPECT_EQ(a.identity.mtime_ns, opened.mtime_ns);
    EXPECT_EQ(std::string(a.name), sjis(c.shown));
    EXPECT_EQ(drives.identify_path(path.c_str(), opened), platform::kDosFileNotFound);
    EXPECT_EQ(drives.put_back(a), platform::kDosOk);
    EXPECT_EQ(tree.read("c/" + c.host), "contents");
    EXPECT_FALSE(tree.exists("c/" + c.dir));
    EXPECT_EQ(drives.put_back(a), platform::kDosInvalidHandle);  // done with
    drives.close(h);
    fs::remove(tree.path("c/" + c.host));
  }
}

// Neither move replaces an entry: a name taken meanwhile keeps the file in
// its directory aside, and a directory name already taken keeps it where it
// is.
TEST_F(HostDrivesTest, SetAsideAndPutBackNeverReplaceAnEntry) {
  tree.file("c/a.txt", "alpha");
  tree.file("c/b.txt", "bravo");
  tree.file("c/b.txt" + aside_suffix(), "left from before");
  HostDrives drives = drives_at();
  platform::AsideFile a;
  ASSERT_EQ(drives.set_aside("C:\\A.TXT", a), platform::kDosOk);
  tree.file("c/a.txt", "newcomer");
  EXPECT_EQ(drives.put_back(a), platform::kDosAccessDenied);
  EXPECT_EQ(tree.read("c/a.txt"), "newcomer");
  EXPECT_EQ(tree.read("c/a.txt" + aside_suffix() + "/a.txt"), "alpha");
  EXPECT_EQ(drives.delete_aside(a), platform::kDosInvalidHandle);
  EXPECT_EQ(tree.read("c/a.txt" + aside_suffix() + "/a.txt"), "alpha");

  platform::AsideFile b;
  EXPECT_EQ(drives.set_aside("C:\\B.TXT", b), platform::kDosAccessDenied);
  EXPECT_EQ(tree.read("c/b.txt"), "bravo");
  EXPECT_EQ(tree.read("c/b.txt" + aside_suffix()), "left from before");
}

// What is unlinked is the file set aside, as it was then: written to since,
// it stays, and goes back under its name.
TEST_F(HostDrivesTest, DeleteAsideRemovesOnlyTheFileAsSetAside) {
  tree.file("c/a.txt", "alpha");
  HostDrives drives = drives_at();
  const std::string aside = "c/a.txt" + aside_suffix();
  platform::AsideFile a;
  ASSERT_EQ(drives.set_aside("C:\\A.TXT", a), platform::kDosOk);
  {
    std::ofstream grow(tree.path(aside + "/a.txt"), std::ios::app);
    grow << " and more";
  }
  EXPECT_EQ(drives.delete_aside(a), platform::kDosAccessDenied);
  EXPECT_EQ(drives.put_back(a), platform::kDosOk);
  EXPECT_EQ(tree.read("c/a.txt"), "alpha and more");
  EXPECT_FALSE(tree.exists(aside));

  ASSERT_EQ(drives.set_aside("C:\\A.TXT", a), platform::kDosOk);
  EXPECT_EQ(drives.delete_aside(a), platform::kDosOk);
  EXPECT_FALSE(tree.exists("c/a.txt"));
  EXPECT_FALSE(tree.exists(aside));
}

// A drive's root is the directory mapped, by device and inode: once a link
// or another directory holds its path, the drive cannot be read at all.
TEST_F(HostDrivesTest, ARootReplacedSinceItWasMappedCannotBeRead) {
  struct Case {
    const char* what;
    void (*replace)(const test::TempTree&);
  } cases[] = {
      {"by a link", [](const test::TempTree& t) { fs::create_directory_symlink(t.path("elsewhere"), t.path("c")); }},
      {"by another directory", [](const test::TempTree& t) { fs::rename(t.path("elsewhere"), t.path("c")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempTree t;
    t.file("c/a.txt", "alpha");
    t.file("elsewhere/a.txt", "alpha");
    HostDrives drives({{'C', t.path("c")}}, t.path("c"));
    ASSERT_EQ(read_dos(drives, "C:\\A.TXT"), "alpha");
    fs::rename(t.path("c"), t.path("moved"));
    c.replace(t);
    EXPECT_TRUE(list(drives, "C:", kAll).empty());
    EXPECT_EQ(read_dos(drives, "C:\\A.TXT"), "<error 3>");
    EXPECT_EQ(host_path(drives, "C:\\A.TXT"), "");
    platform::AsideFile a;
    EXPECT_NE(drives.set_aside("C:\\A.TXT", a), platform::kDosOk);
    EXPECT_EQ(t.read("c/a.txt"), "alpha");
  }
}

// The identity of what a path names now, not of what it named when listed.
TEST_F(HostDrivesTest, IdentifyPathLooksAfresh) {
  tree.file("c/sub/a.txt", "alpha");
  tree.file("elsewhere.txt", "other");
  HostDrives drives = drives_at();
  FileIdentity before, after;
  ASSERT_EQ(drives.identify_path("C:\\SUB\\A.TXT", before), platform::kDosOk);
  struct stat st {};
  ASSERT_EQ(stat(tree.path("c/sub/a.txt").c_str(), &st), 0);
  EXPECT_EQ(before.inode, st.st_ino);
  EXPECT_EQ(before.size, 5u);
  fs::rename(tree.path("elsewhere.txt"), tree.path("c/sub/a.txt"));
  ASSERT_EQ(drives.identify_path("C:\\SUB\\A.TXT", after), platform::kDosOk);
  EXPECT_NE(after.inode, before.inode);
  fs::rename(tree.path("c/sub"), tree.path("c/moved"));
  tree.dir("c/sub");
  EXPECT_EQ(drives.identify_path("C:\\SUB\\A.TXT", after), platform::kDosFileNotFound);
}

// A file named looked at as it is now, as an open would find it, without
// being opened: a pipe is not opened, and neither it nor a directory is
// taken for a file; one gone is not found, with the host's reason.
TEST_F(HostDrivesTest, IdentifyNamedLooksWithoutOpening) {
  tree.file("c/sub/a.txt", "alpha");
  tree.file("elsewhere.txt", "other");
  tree.dir("c/sub/dir");
  ASSERT_EQ(mkfifo(tree.path("c/sub/pipe").c_str(), 0644), 0);
  HostDrives drives = drives_at();
  drives.hold_directories(true);
  FileIdentity named, opened;
  ASSERT_EQ(drives.identify_named("C:\\SUB\\A.TXT", named), platform::kDosOk);
  int h = -1;
  ASSERT_EQ(drives.open_read("C:\\SUB\\A.TXT", h), platform::kDosOk);
  ASSERT_EQ(drives.identify(h, opened), platform::kDosOk);
  drives.close(h);
  EXPECT_EQ(named.inode, opened.inode);
  EXPECT_EQ(named.size, 5u);
  EXPECT_EQ(named.ctime_ns, opened.ctime_ns);
  fs::rename(tree.path("elsewhere.txt"), tree.path("c/sub/a.txt"));
  ASSERT_EQ(drives.identify_named("C:\\SUB\\A.TXT", named), platform::kDosOk);
  EXPECT_NE(named.inode, opened.inode) << "the file the name has now";
  EXPECT_EQ(drives.identify_named("C:\\SUB\\DIR", named), platform::kDosAccessDenied);
  EXPECT_EQ(drives.identify_named("C:\\SUB\\PIPE", named), platform::kDosFileNotFound);
  int writer = ::open(tree.path("c/sub/pipe").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(writer, -1) << "the pipe was opened";
  if (writer >= 0) ::close(writer);
  fs::remove(tree.path("c/sub/a.txt"));
  EXPECT_EQ(drives.identify_named("C:\\SUB\\A.TXT", named), platform::kDosFileNotFound);
  EXPECT_STREQ(drives.failure_reason(), "No such file or directory");
  drives.hold_directories(false);
}

TEST(SameHostFile, DeviceAndInodeOrEverythingButTheDevice) {
  const FileIdentity file{10, 77, 5, 1000, 2000};
  struct Case {
    const char* what;
    FileIdentity other;
    bool same;
  } cases[] = {
      {"itself", file, true},
      {"a hard link, changed since", {10, 77, 6, 1001, 2001}, true},
      {"another inode", {10, 78, 5, 1000, 2000}, false},
      {"an overlay's view of it", {11, 77, 5, 1000, 2000}, true},
      {"another device, another size", {11, 77, 6, 1000, 2000}, false},
      {"another device, another modification", {11, 77, 5, 1001, 2000}, false},
      {"another device, another change", {11, 77, 5, 1000, 2001}, false},
      {"another device, another inode", {11, 78, 5, 1000, 2000}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::same_host_file(file, c.other), c.same) << c.what;
    EXPECT_EQ(platform::same_host_file(c.other, file), c.same) << c.what;
  }
}

// An overlay shows a file of the directory beneath it under its own device:
// opened through both, the two are one file.
TEST_F(HostDrivesTest, AFileSeenThroughAnOverlayIsOneFile) {
  tree.file("c/lower/a.txt", "seen twice");
  tree.dir("c/merged");
  test::Overlay overlay;
  if (!overlay.mount(tree.path("c/lower"), tree.path("c/merged"))) GTEST_SKIP() << "no overlay here: " << overlay.why();
  HostDrives drives = drives_at();
  int lower = -1, merged = -1;
  ASSERT_EQ(drives.open_read("C:\\LOWER\\A.TXT", lower), platform::kDosOk);
  ASSERT_EQ(drives.open_read("C:\\MERGED\\A.TXT", merged), platform::kDosOk);
  FileIdentity a, b;
  ASSERT_EQ(drives.identify(lower, a), platform::kDosOk);
  ASSERT_EQ(drives.identify(merged, b), platform::kDosOk);
  EXPECT_NE(a.device, b.device);
  EXPECT_TRUE(platform::same_host_file(a, b));
  drives.close(lower);
  drives.close(merged);
}

TEST_F(HostDrivesTest, AFileChangedBetweenSearchAndOpenIsReportedNotOpened) {
  tree.file("c/gone.txt", "g");
  tree.file("c/nowdir.txt", "d");
  tree.file("c/nowpipe.txt", "p");
  HostDrives drives = drives_at();
  ASSERT_EQ(list(drives, "C:", 0).size(), 3u);
  fs::remove(tree.path("c/gone.txt"));
  fs::remove(tree.path("c/nowdir.txt"));
  tree.dir("c/nowdir.txt");
  fs::remove(tree.path("c/nowpipe.txt"));
  ASSERT_EQ(mkfifo(tree.path("c/nowpipe.txt").c_str(), 0644), 0);

  EXPECT_EQ(open_rc(drives, "C:\\GONE.TXT"), platform::kDosFileNotFound);
  EXPECT_EQ(identify_rc(drives, "C:\\GONE.TXT"), platform::kDosFileNotFound);
  EXPECT_EQ(delete_rc(drives, "C:\\GONE.TXT"), platform::kDosFileNotFound);
  EXPECT_EQ(open_rc(drives, "C:\\NOWDIR.TXT"), platform::kDosAccessDenied);
  EXPECT_NE(open_rc(drives, "C:\\NOWPIPE.TXT"), platform::kDosOk);  // and does not block

  // Nor is the FIFO opened at all: a writer waiting for a reader stays waiting.
  std::atomic<bool> writer_released{false};
  std::thread writer([&] {
    int fd = ::open(tree.path("c/nowpipe.txt").c_str(), O_WRONLY);
    writer_released = true;
    if (fd >= 0) ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(open_rc(drives, "C:\\NOWPIPE.TXT"), platform::kDosOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(writer_released);
  int reader = ::open(tree.path("c/nowpipe.txt").c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  ::close(reader);
}

TEST_F(HostDrivesTest, ReadsInLargePiecesAndIdentifiesTheOpenFile) {
  std::string contents(200'000, '\0');
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
  tree.file("c/data.bin", contents);
  tree.file("c/other.bin", "o");
  HostDrives drives = drives_at();
  int a = -1, b = -1;
  ASSERT_EQ(drives.open_read("C:\\DATA.BIN", a), platform::kDosOk);
  ASSERT_EQ(drives.open_read("C:\\OTHER.BIN", b), platform::kDosOk);
  EXPECT_GE(a, 0);
  EXPECT_NE(a, b);
  std::string buf(150'000, '\0');
  EXPECT_EQ(drives.read(a, buf.data(), buf.size()), 150'000);
  EXPECT_TRUE(buf == contents.substr(0, 150'000));
  EXPECT_EQ(drives.read(a, buf.data(), buf.size()), 50'000);
  EXPECT_EQ(drives.read(a, buf.data(), buf.size()), 0);
  // A seek places the next read, for each handle on its own.
  ASSERT_EQ(drives.seek(a, 199'990), platform::kDosOk);
  EXPECT_EQ(drives.read(a, buf.data(), buf.size()), 10);
  EXPECT_TRUE(buf.substr(0, 10) == contents.substr(199'990));
  ASSERT_EQ(drives.seek(a, 3), platform::kDosOk);
  EXPECT_EQ(drives.read(b, buf.data(), 1), 1);
  EXPECT_EQ(drives.read(a, buf.data(), 4), 4);
  EXPECT_TRUE(buf.substr(0, 4) == contents.substr(3, 4));
  ASSERT_EQ(drives.seek(a, 300'000), platform::kDosOk);
  EXPECT_EQ(drives.read(a, buf.data(), 1), 0);
  ASSERT_EQ(drives.seek(b, 0), platform::kDosOk);

  FileIdentity id;
  ASSERT_EQ(drives.identify(a, id), platform::kDosOk);
  struct stat st {};
  ASSERT_EQ(stat(tree.path("c/data.bin").c_str(), &st), 0);
  EXPECT_EQ(id.device, st.st_dev);
  EXPECT_EQ(id.inode, st.st_ino);
  EXPECT_EQ(id.size, 200'000u);
  EXPECT_EQ(id.mtime_ns, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
  EXPECT_EQ(id.ctime_ns, st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec);

  drives.close(a);
  EXPECT_EQ(drives.read(a, buf.data(), 1), -1);
  EXPECT_EQ(drives.identify(a, id), platform::kDosInvalidHandle);
  EXPECT_EQ(drives.seek(a, 0), platform::kDosInvalidHandle);
  drives.close(a);
  drives.close(-1);
  drives.close(1000);
  EXPECT_EQ(drives.read(-1, buf.data(), 1), -1);
  int c = -1;
  ASSERT_EQ(drives.open_read("C:\\DATA.BIN", c), platform::kDosOk);
  EXPECT_EQ(c, a);  // handle numbers stay small
  EXPECT_EQ(drives.read(b, buf.data(), buf.size()), 1);
}

struct CurrentDirCase {
  const char* label;
  const char* current;   // below the tree
  size_t size;           // of the caller's buffer
  const char* expected;  // UTF-8; nullptr: an error and the buffer untouched
};

TEST_F(HostDrivesTest, CurrentDirectoryIsTheStartDriveAndThePresentedNames) {
  tree.dir("c/sub/inner");
  tree.dir("c/Long Directory Name/inner");
  tree.dir("c/ソフト");
  tree.dir("c/.cache");
  const std::string deep = "c/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH.IJK/";
  tree.dir(deep + "ABCDEFGH");
  tree.dir(deep + "ABCDEFG.X");
  tree.dir("d/x");
  tree.dir("elsewhere");
  const CurrentDirCase cases[] = {
      {"root", "c", 64, "C:\\"},
      {"subdirectory", "c/sub/inner", 64, "C:\\SUB\\INNER"},
      {"aliased", "c/Long Directory Name/inner", 64, "C:\\LONG_D~1\\INNER"},
      {"double-byte", "c/ソフト", 64, "C:\\ソフト"},
      {"hidden", "c/.cache", 64, "C:\\CACHE~1"},
      {"63 bytes", "c/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH", 64,
       "C:\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH"},
      {"64 bytes", "c/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFG.X", 64, nullptr},
      {"64 bytes, larger buffer", "c/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFGH.IJK/ABCDEFG.X", 65,
       "C:\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFG.X"},
      {"deepest root", "c/sub/d/x", 64, "D:\\X"},
      {"outside every drive", "elsewhere", 64, nullptr},
  };
  fs::rename(tree.path("d"), tree.path("c/sub/d"));
  for (const CurrentDirCase& c : cases) {
    SCOPED_TRACE(c.label);
    HostDrives drives({{'C', tree.path("c")}, {'D', tree.path("c/sub/d")}}, tree.path(c.current));
    char buf[128];
    std::memset(buf, '#', sizeof buf);
    int rc = drives.get_current_dir(buf, c.size);
    if (c.expected) {
      EXPECT_TRUE(drives.has_start_drive());
      ASSERT_EQ(rc, platform::kDosOk);
      EXPECT_EQ(std::string(buf), sjis(c.expected));
    } else {
      EXPECT_NE(rc, platform::kDosOk);
      EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '#'));
    }
  }
  HostDrives outside({{'C', tree.path("c")}}, tree.path("elsewhere"));
  EXPECT_FALSE(outside.has_start_drive());
}

// The current directory's name is the one the search shows for it, though
// the current directory is named first.
TEST_F(HostDrivesTest, CurrentDirectoryNameAgreesWithTheSearch) {
  tree.dir("c/readme");
  tree.dir("c/README");
  for (const char* current : {"c/readme", "c/README"}) {
    HostDrives drives = drives_at(current);
    char buf[64];
    ASSERT_EQ(drives.get_current_dir(buf, sizeof buf), platform::kDosOk);
    EXPECT_EQ(list(drives, "C:", 16), (std::vector<Entry>{{"README", 16, 0}, {"README~1", 16, 0}}));
    EXPECT_EQ(host_path(drives, "C:\\README"), tree.path("c/README"));
    EXPECT_EQ(host_path(drives, "C:\\README~1"), tree.path("c/readme"));
    EXPECT_EQ(std::string(buf), current == std::string("c/readme") ? "C:\\README~1" : "C:\\README") << current;
  }
}

TEST_F(HostDrivesTest, TwoLettersOnOneDirectoryPresentTheSameNames) {
  for (const char* f : {"readme.txt", "README.TXT", "longfilename1.txt", "longfilename2.txt", "abc.txt"}) {
    tree.file(std::string("c/sub/") + f, f);
  }
  HostDrives drives({{'C', tree.path("c")}, {'D', tree.path("c")}, {'E', tree.path("c/sub")}}, tree.path("c"));
  // E: lists the directory first and so gives the names; then ABC.TXT comes
  // to hold another file, which must not take the name through C: or D:.
  ASSERT_EQ(names(list(drives, "E:", 0)).count("ABC.TXT"), 1u);
  fs::remove(tree.path("c/sub/abc.txt"));
  tree.file("c/sub/ABC.TXT", "ABC.TXT");
  std::vector<Entry> via_c = list(drives, "C:\\SUB", 0);
  std::vector<Entry> via_d = list(drives, "D:\\SUB", 0);
  std::vector<Entry> via_e = list(drives, "E:", 0);
  EXPECT_EQ(via_c.size(), 5u);
  EXPECT_EQ(names(via_c).count("ABC~1.TXT"), 1u);
  EXPECT_EQ(via_d, via_c);
  EXPECT_EQ(via_e, via_c);
  for (const Entry& e : via_c) {
    EXPECT_EQ(read_dos(drives, "C:\\SUB\\" + e.name), read_dos(drives, "E:\\" + e.name)) << e.name;
  }
}

TEST_F(HostDrivesTest, ALetterWithoutADirectoryIsADriveWithNoDisk) {
  tree.file("c/f.txt", "f");
  tree.file("plainfile", "x");
  HostDrives drives({{'C', tree.path("c")}, {'M', tree.path("missing")}, {'P', tree.path("plainfile")}},
                    tree.path("c"));
  for (const char* drive : {"F:", "M:", "P:"}) {
    SCOPED_TRACE(drive);
    FindData f;
    EXPECT_NE(drives.find_first((std::string(drive) + "\\*.*").c_str(), kAll, f), platform::kDosOk);
    EXPECT_NE(open_rc(drives, std::string(drive) + "\\F.TXT"), platform::kDosOk);
    EXPECT_EQ(host_path(drives, drive), "");
  }
  // A path without a drive is on the start drive.
  EXPECT_EQ(names(list(drives, "", 0)), (std::set<std::string>{"F.TXT"}));
  EXPECT_EQ(read_dos(drives, "\\F.TXT"), "f");
}

TEST_F(HostDrivesTest, AbandonedSearchesAreRecycled) {
  for (const char* f : {"a", "b", "c"}) tree.file(std::string("c/") + f, f);
  HostDrives drives = drives_at();
  FindData old, f;
  ASSERT_EQ(drives.find_first("C:\\*.*", 0, old), platform::kDosOk);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(drives.find_first("C:\\*.*", 0, f), platform::kDosOk);
  EXPECT_EQ(drives.find_next(old), platform::kDosNoMoreFiles);
  // The newest search is whole.
  std::set<std::string> rest{f.name};
  while (drives.find_next(f) == platform::kDosOk) rest.insert(f.name);
  EXPECT_EQ(rest, (std::set<std::string>{"A", "B", "C"}));
}

// The names of a host directory's entries as the host itself lists them.
std::vector<std::string> readdir_order(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = d ? readdir(d) : nullptr) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
  }
  if (d) closedir(d);
  return out;
}

std::vector<std::string> shuffled(std::vector<std::string> names) {
  std::mt19937 random(12345);
  std::shuffle(names.begin(), names.end(), random);
  return names;
}

struct OrderCase {
  const char* label;
  std::vector<std::string> hosts;     // in name order; directories end in "/"
  std::vector<std::string> expected;  // UTF-8 DOS names, in listing order
};

std::string without_slash(std::string host) {
  if (host.back() == '/') host.pop_back();
  return host;
}

// An alias of "IMG_2019xxxx.jpg" with number n.
std::string img_alias(int n) {
  std::string number = "~" + std::to_string(n);
  return std::string("IMG_20").substr(0, 8 - number.size()) + number + ".JPG";
}

std::vector<OrderCase> order_cases() {
  OrderCase numbers{"numbers, byte-wise", {}, {}};
  for (int k = 0; k < 200; ++k) numbers.hosts.push_back("N" + std::to_string(k));
  OrderCase aliases{"aliases numbered in name order", {}, {}};
  for (int k = 0; k < 200; ++k) {
    char name[32];
    snprintf(name, sizeof name, "IMG_2019%04d.jpg", 101 + k);
    aliases.hosts.push_back(name);
    aliases.expected.push_back(img_alias(k + 1));
  }
  // Host bytes decide, not the names shown: "Z" < "_" < "a" < any
  // double-byte character; directories and files are not kept apart.
  OrderCase mixed{"cases, marks, double-byte, directories", {}, {}};
  for (const char* stem : {"Z", "_x", "a", "b", "表"}) {
    for (int k = 0; k < 40; ++k) mixed.hosts.push_back(stem + std::to_string(k) + (k % 3 == 0 ? "/" : ""));
  }
  for (OrderCase* c : {&numbers, &aliases, &mixed}) std::sort(c->hosts.begin(), c->hosts.end());
  numbers.expected = numbers.hosts;
  for (const std::string& host : mixed.hosts) {
    std::string shown = without_slash(host);
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    mixed.expected.push_back(shown);
  }
  return {numbers, aliases, mixed};
}

// Entries come in the byte order of their host names, whatever order the
// host keeps them in, and aliases are numbered in that order; a listing of
// directories alone keeps it too.
TEST_F(HostDrivesTest, ListsInTheByteOrderOfHostNames) {
  for (const OrderCase& c : order_cases()) {
    SCOPED_TRACE(c.label);
    fs::remove_all(tree.path("c/d"));
    tree.dir("c/d");
    for (const std::string& host : shuffled(c.hosts)) {
      if (host.back() == '/') {
        tree.dir("c/d/" + host);
      } else {
        tree.file("c/d/" + host, host);
      }
    }
    std::vector<std::string> names, dirs_expected;
    for (size_t k = 0; k < c.hosts.size(); ++k) {
      names.push_back(without_slash(c.hosts[k]));
      if (c.hosts[k].back() == '/') dirs_expected.push_back(c.expected[k]);
    }
    ASSERT_NE(readdir_order(tree.path("c/d")), names) << "the host keeps name order itself: nothing to show";

    HostDrives drives = drives_at();
    std::vector<Entry> entries = list(drives, "C:\\D", kAll);
    ASSERT_EQ(entries.size(), c.expected.size() + 2);
    for (size_t k = 0; k < c.expected.size(); ++k) {
      const Entry& e = entries[k + 2];  // after "." and ".."
      ASSERT_EQ(e.name, c.expected[k]) << k;
      EXPECT_EQ(host_path(drives, "C:\\D\\" + e.name), tree.path("c/d/" + names[k])) << e.name;
    }
    HostDrives walked = drives_at();
    std::vector<std::string> dirs_shown;
    for (const Entry& e : list(walked, "C:\\D", 16 | platform::kAttrOnlyDirectories)) dirs_shown.push_back(e.name);
    dirs_expected.insert(dirs_expected.begin(), {".", ".."});
    EXPECT_EQ(dirs_shown, dirs_expected);
  }
}

// A large directory's entries are looked at by several threads at once;
// each entry still comes in its place with its own attributes and size.
TEST_F(HostDrivesTest, ALargeDirectoryListsEveryEntryInItsPlace) {
  std::vector<std::string> files;
  for (int i = 0; i < 900; ++i) {
    char name[32];
    snprintf(name, sizeof name, "file%04d.dat", i);
    files.push_back(name);
  }
  for (const std::string& f : shuffled(files)) {
    int i = std::stoi(f.substr(4, 4));
    tree.file("c/big/" + f, std::string(static_cast<size_t>(i % 37), 'x'));
    if (i % 100 == 0) tree.chmod("c/big/" + f, 0444);
  }
  for (int i = 0; i < 40; ++i) tree.dir("c/big/dir" + std::to_string(i));
  ASSERT_EQ(symlink("file0001.dat", tree.path("c/big/link").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.path("c/big/fifo").c_str(), 0644), 0);
  // Name order: the directories (dir0, dir1, dir10, ...), then the files.
  std::vector<Entry> expected = {{".", 16, 0}, {"..", 16, 0}};
  std::vector<std::string> dirs;
  for (int i = 0; i < 40; ++i) dirs.push_back("DIR" + std::to_string(i));
  std::sort(dirs.begin(), dirs.end());
  for (const std::string& d : dirs) expected.push_back({d, 16, 0});
  for (int i = 0; i < 900; ++i) {
    char name[32];
    snprintf(name, sizeof name, "FILE%04d.DAT", i);
    expected.push_back({name, static_cast<uint8_t>(i % 100 == 0 ? 1 : 0), static_cast<uint64_t>(i % 37)});
  }
  HostDrives drives = drives_at();
  EXPECT_EQ(list(drives, "C:\\BIG", kAll), expected);
}

// Outside a search nothing is kept: a directory moved out of the drive is
// not reached through its old path. While a search holds directories, what
// it walked through stays as it was until the hold ends.
TEST_F(HostDrivesTest, HeldDirectoriesLastAsLongAsTheHold) {
  tree.file("c/sub/a.txt", "old");
  tree.dir("elsewhere");
  HostDrives drives = drives_at();
  EXPECT_EQ(read_dos(drives, "C:\\SUB\\A.TXT"), "old");
  fs::rename(tree.path("c/sub"), tree.path("elsewhere/sub"));
  EXPECT_EQ(open_rc(drives, "C:\\SUB\\A.TXT"), platform::kDosPathNotFound);
  fs::rename(tree.path("elsewhere/sub"), tree.path("c/sub"));

  drives.hold_directories(true);
  EXPECT_EQ(read_dos(drives, "C:\\SUB\\A.TXT"), "old");
  fs::rename(tree.path("c/sub"), tree.path("elsewhere/sub"));
  EXPECT_EQ(read_dos(drives, "C:\\SUB\\A.TXT"), "old") << "held for the search";
  drives.hold_directories(false);
  EXPECT_EQ(open_rc(drives, "C:\\SUB\\A.TXT"), platform::kDosPathNotFound);
}

// Directories read ahead, all at once, list exactly as when each is read
// when it is searched: the same names, attributes, sizes and order, hidden
// and read-only files included, also in a directory large enough to have
// its stats shared out; a directory gone or never there is listed as
// usual. A tree walk's directories of every shape list so too, whether
// their link counts say they have subdirectories or not.
TEST_F(HostDrivesTest, DirectoriesReadAheadListAsReadOneByOne) {
  std::vector<std::string> dirs;
  for (int d = 0; d < 150; ++d) {
    std::string dir = "c/top/Directory number " + std::to_string(d);
    for (int f = 0; f < d % 5; ++f) tree.file(dir + "/file " + std::to_string(f) + ".txt", std::string(d + f, 'x'));
    if (d % 7 == 0) tree.file(dir + "/.hidden", "h");
    if (d % 11 == 0) tree.chmod(dir + "/file 0.txt", 0444);
    tree.dir(dir + "/sub");
  }
  for (int f = 0; f < 300; ++f) {
    std::string file = "c/top/Large one/item " + std::to_string(f);
    tree.file(file, std::string(f, 'y'));
    if (f % 13 == 0) tree.chmod(file, 0444);
  }
  tree.dir("c/top/Only hidden/.inner");
  tree.dir("c/top/Once had one/gone");
  fs::remove(tree.path("c/top/Once had one/gone"));
  tree.dir("c/top/Links to one");
  fs::create_directory_symlink(tree.path("c/top/Only hidden"), tree.path("c/top/Links to one/there"));
  HostDrives plain = drives_at();
  std::vector<std::string> dos_dirs;
  for (const Entry& e : list(plain, "C:\\TOP", kAll)) {
    if (e.name != "." && e.name != "..") dos_dirs.push_back("C:\\TOP\\" + e.name);
  }
  ASSERT_EQ(dos_dirs.size(), 154u);
  dos_dirs.push_back("C:\\TOP\\NOWHERE");
  const uint8_t kFiles = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem;
  const uint8_t kTreeWalk = platform::kAttrDirectory | platform::kAttrOnlyDirectories;
  HostDrives files_ahead = drives_at();
  HostDrives walk_ahead = drives_at();
  // The same names given in the same order.
  for (HostDrives* d : {&files_ahead, &walk_ahead}) list(*d, "C:\\TOP", kAll);
  fs::remove_all(tree.path("c/top/Directory number 3"));
  for (int k = 0; k < 2; ++k) {
    HostDrives& ahead = k == 0 ? files_ahead : walk_ahead;
    uint8_t attr = k == 0 ? kFiles : kTreeWalk;
    ahead.hold_directories(true);
    std::vector<const char*> paths;
    for (const std::string& d : dos_dirs) paths.push_back(d.c_str());
    ahead.read_ahead(paths.data(), paths.size(), attr);
    for (const std::string& d : dos_dirs) EXPECT_EQ(list(ahead, d, attr), list(plain, d, attr)) << d << " " << int(attr);
    ahead.hold_directories(false);
  }
}

// A drive's root is read ahead through its own descriptor, for the tree
// walk and then for its files; either way it lists as read one by one,
// whether or not it has subdirectories.
TEST_F(HostDrivesTest, DriveRootsReadAheadListAsReadOneByOne) {
  for (const char* root : {"c", "d", "e", "f"}) {
    tree.file(std::string(root) + "/Long name one.txt", "1");
    tree.file(std::string(root) + "/Long name two.txt", "22");
    tree.file(std::string(root) + "/.hidden", "h");
    tree.chmod(std::string(root) + "/Long name two.txt", 0444);
  }
  tree.dir("d/Sub directory");
  tree.dir("e/.inner");
  tree.dir("f/gone");
  fs::remove(tree.path("f/gone"));
  auto drives = [&] {
    return HostDrives({{'C', tree.path("c")}, {'D', tree.path("d")}, {'E', tree.path("e")}, {'F', tree.path("f")}},
                      tree.path("c"));
  };
  HostDrives plain = drives();
  HostDrives ahead = drives();
  const uint8_t kFiles = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem;
  const uint8_t kTreeWalk = platform::kAttrDirectory | platform::kAttrOnlyDirectories;
  for (std::string root : {"C:\\", "D:\\", "E:\\", "F:\\"}) {
    const char* path = root.c_str();
    std::string listed = root.substr(0, 2);
    for (uint8_t attr : {kTreeWalk, kFiles}) {
      ahead.hold_directories(true);
      ahead.read_ahead(&path, 1, attr);
      EXPECT_EQ(list(ahead, listed, attr), list(plain, listed, attr)) << root << " " << int(attr);
      ahead.hold_directories(false);
    }
  }
}

// More directories than may be held at once are read ahead call by call:
// each call goes through as many as it read ahead, so that those it leaves
// are read ahead by the next call rather than listed one by one. A file
// added after its directory was read ahead is not in its listing, which
// tells a directory read ahead from one listed afresh.
TEST_F(HostDrivesTest, DirectoriesBeyondOneReadAheadAreLeftToTheNext) {
  // More than half of the most directories ever held (4,096).
  constexpr int kDirs = 2500;
  std::vector<std::string> dos_dirs;
  for (int d = 0; d < kDirs; ++d) {
    std::string name = "D" + std::to_string(10000 + d);
    tree.file("c/" + name + "/OLD.TXT", "old");
    dos_dirs.push_back("C:\\" + name);
  }
  HostDrives drives = drives_at();
  drives.hold_directories(true);
  const uint8_t attr = platform::kAttrReadOnly;
  int calls = 0;
  for (size_t from = 0; from < dos_dirs.size(); ++calls) {
    std::vector<const char*> paths;
    for (size_t k = from; k < dos_dirs.size(); ++k) paths.push_back(dos_dirs[k].c_str());
    size_t went = drives.read_ahead(paths.data(), paths.size(), attr);
    ASSERT_GE(went, 1u);
    ASSERT_LE(went, paths.size());
    for (size_t k = from; k < from + went; ++k) tree.file("c/" + dos_dirs[k].substr(3) + "/NEW.TXT", "new");
    for (size_t k = from; k < from + went; ++k) {
      std::vector<Entry> listed = list(drives, dos_dirs[k], attr);
      ASSERT_EQ(listed.size(), 1u) << dos_dirs[k] << ", call " << calls << ": not the listing read ahead";
      EXPECT_EQ(listed[0].name, "OLD.TXT");
    }
    from += went;
  }
  EXPECT_GE(calls, 2) << "all read ahead at once";
  drives.hold_directories(false);
}

// A drive's root, whose files a search of one directory lists, is read
// ahead too, and so is a directory held already, through its own
// descriptor: a file added after the read-ahead is not in their listings.
TEST_F(HostDrivesTest, ARootAndAHeldDirectoryAreReadAheadToo) {
  tree.file("c/ROOT.TXT", "r");
  tree.file("c/HELD/IN.TXT", "i");
  HostDrives drives = drives_at();
  drives.hold_directories(true);
  ASSERT_EQ(read_dos(drives, "C:\\HELD\\IN.TXT"), "i");  // C:\HELD is held now
  const char* dirs[] = {"C:", "C:\\HELD"};
  ASSERT_EQ(drives.read_ahead(dirs, 2, platform::kAttrReadOnly), 2u);
  tree.file("c/LATE.TXT", "l");
  tree.file("c/HELD/LATE.TXT", "l");
  std::vector<Entry> root = list(drives, "C:", platform::kAttrReadOnly);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].name, "ROOT.TXT");
  std::vector<Entry> held = list(drives, "C:\\HELD", platform::kAttrReadOnly);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].name, "IN.TXT");
  EXPECT_EQ(read_dos(drives, "C:\\HELD\\IN.TXT"), "i");
  drives.hold_directories(false);
}

// Files done with while directories are held wait for the threads that
// open files ahead to close them, a bounded few at a time, and none is
// left open once the directories are let go.
TEST_F(HostDrivesTest, FilesDoneWithAreClosedByTheTimeTheDirectoriesAreLetGo) {
  constexpr int kFiles = 300;
  std::vector<std::string> paths;
  for (int f = 0; f < kFiles; ++f) {
    tree.file("c/F" + std::to_string(f), std::to_string(f));
    paths.push_back("C:\\F" + std::to_string(f));
  }
  HostDrives drives = drives_at();
  size_t before = open_descriptors();
  drives.hold_directories(true);
  for (int f = 0; f < kFiles; ++f) {
    if (f % 100 == 0) {
      std::vector<const char*> window;
      for (int k = f; k < f + 100; ++k) window.push_back(paths[k].c_str());
      std::vector<uint64_t> ends(window.size(), 4096);
      drives.open_ahead(window.data(), ends.data(), window.size(), 0);
    }
    EXPECT_EQ(read_dos(drives, paths[f]), std::to_string(f)) << paths[f];
  }
  EXPECT_LE(open_descriptors(), before + platform::kMostClosingLater + 4) << "files done with are kept open";
  drives.hold_directories(false);
  EXPECT_EQ(open_descriptors(), before) << "files left open";
}

// The directories a tree walk held are all closed when it lets go of them.
TEST_F(HostDrivesTest, HeldDirectoriesAreClosedWhenLetGo) {
  constexpr int kBranches = 300;
  std::vector<std::string> dos_dirs;
  for (int d = 0; d < kBranches; ++d) {
    std::string name = "B" + std::to_string(1000 + d);
    tree.dir("c/" + name + "/TWIG");
    dos_dirs.push_back("C:\\" + name);
  }
  const uint8_t kTreeWalk = platform::kAttrDirectory | platform::kAttrOnlyDirectories;
  HostDrives drives = drives_at();
  size_t before = open_descriptors();
  drives.hold_directories(true);
  std::vector<const char*> paths;
  for (const std::string& d : dos_dirs) paths.push_back(d.c_str());
  ASSERT_EQ(drives.read_ahead(paths.data(), paths.size(), kTreeWalk), paths.size());
  for (const std::string& d : dos_dirs) ASSERT_EQ(list(drives, d, kTreeWalk).size(), 3u) << d;
  ASSERT_GE(open_descriptors(), before + kBranches) << "the branches are not held";
  drives.hold_directories(false);
  EXPECT_EQ(open_descriptors(), before) << "directories left open";
}

// A directory read ahead for a tree walk that has no subdirectory is not
// held once listed, so that a scan holds its branches, not its leaves; a
// path into it is walked to afresh.
TEST_F(HostDrivesTest, DirectoriesWithoutSubdirectoriesAreNotHeldByATreeWalk) {
  constexpr int kLeaves = 200;
  std::vector<std::string> dos_dirs;
  for (int d = 0; d < kLeaves; ++d) {
    std::string name = "L" + std::to_string(1000 + d);
    tree.file("c/" + name + "/F.TXT", name);
    dos_dirs.push_back("C:\\" + name);
  }
  tree.dir("c/BRANCH/TWIG");
  dos_dirs.push_back("C:\\BRANCH");
  const uint8_t kTreeWalk = platform::kAttrDirectory | platform::kAttrOnlyDirectories;
  HostDrives drives = drives_at();
  drives.hold_directories(true);
  size_t before = open_descriptors();
  std::vector<const char*> paths;
  for (const std::string& d : dos_dirs) paths.push_back(d.c_str());
  ASSERT_EQ(drives.read_ahead(paths.data(), paths.size(), kTreeWalk), paths.size());
  for (int d = 0; d < kLeaves; ++d) EXPECT_EQ(list(drives, dos_dirs[d], kTreeWalk).size(), 2u) << dos_dirs[d];
  ASSERT_EQ(list(drives, "C:\\BRANCH", kTreeWalk).size(), 3u);
  EXPECT_LT(open_descriptors(), before + kLeaves / 4) << "the leaves are held";
  EXPECT_EQ(read_dos(drives, "C:\\L1007\\F.TXT"), "L1007");
  EXPECT_EQ(list(drives, "C:\\BRANCH\\TWIG", kTreeWalk).size(), 2u);
  drives.hold_directories(false);
}

}  // namespace

namespace {

// The directory a window of files is opened from may be let go before the
// threads are done with it: their share keeps it open, so that no
// directory opened meanwhile takes its number and gives them its own files
// of the same names.
TEST_F(HostDrivesTest, FilesAheadOpenFromTheirDirectoryWhenItIsLetGoMeanwhile) {
  constexpr int kFiles = 200;
  for (int f = 0; f < kFiles; ++f) {
    tree.file("c/a/F" + std::to_string(f), "a" + std::to_string(f));
    tree.file("c/b/F" + std::to_string(f), "b" + std::to_string(f));
  }
  platform::FilesAhead ahead;
  ahead.set_room(2 * kFiles);
  platform::DosNameTable names;  // the files' key only
  auto a = std::make_shared<const platform::Fd>(::open(tree.path("c/a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(a->ok());
  std::vector<platform::FilesAhead::Wanted> wanted;
  for (int f = 0; f < kFiles; ++f) wanted.push_back({a, &names, "F" + std::to_string(f), 64});
  ahead.open(wanted, 0);
  wanted.clear();
  int number = a->get();
  a.reset();
  // The lowest number free goes to the next descriptor opened.
  platform::Fd b(::open(tree.path("c/b").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_NE(b.get(), number) << "the directory was closed while its files were being opened";
  for (int f = 0; f < kFiles; ++f) {
    platform::FileAhead file;
    ASSERT_TRUE(ahead.take(&names, "F" + std::to_string(f), file)) << f;
    ASSERT_TRUE(file.end_read) << f;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.end.get()), file.end_size), "a" + std::to_string(f));
  }
}

// The heads of long files are read ahead into buffers lent while they are
// free: a file taken holds its buffer until it goes, and then the next
// files opened ahead have it. Each head is its file's own first bytes.
TEST_F(HostDrivesTest, FilesAheadLendHeadBuffersAndGetThemBack) {
  constexpr int kFiles = 40;
  constexpr size_t kHead = 65536;
  auto contents = [](int f) {
    std::string s(kHead + 5000, '\0');
    for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<char>((k + 31 * f) * 7 % 251);
    return s;
  };
  for (int f = 0; f < kFiles; ++f) tree.file("c/F" + std::to_string(f), contents(f));
  auto dir = std::make_shared<const platform::Fd>(::open(tree.path("c").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir->ok());
  platform::DosNameTable names;
  platform::FilesAhead ahead;
  ahead.set_room(4 * kFiles);
  std::vector<platform::FilesAhead::Wanted> wanted;
  for (int f = 0; f < kFiles; ++f) wanted.push_back({dir, &names, "F" + std::to_string(f), 4096});
  int heads[2] = {0, 0};
  for (int round = 0; round < 2; ++round) {
    ahead.open(wanted, kHead);
    std::vector<platform::FileAhead> taken(kFiles);
    for (int f = 0; f < kFiles; ++f) {
      ASSERT_TRUE(ahead.take(&names, "F" + std::to_string(f), taken[f])) << f;
      if (taken[f].head_size == 0) continue;
      ++heads[round];
      ASSERT_EQ(taken[f].head_size, kHead) << f;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken[f].head.get()), kHead), contents(f).substr(0, kHead)) << f;
    }
  }
  EXPECT_LT(heads[0], kFiles) << "more heads than buffers";
  if (platform::slice_threads() > 2) {
    EXPECT_GT(heads[0], 0) << "no head read ahead";
  }
  EXPECT_EQ(heads[1], heads[0]) << "buffers not given back";
}

// Files opened ahead read as a plain open reads them, whole, by their
// head and by their last block, also ones changed after they were opened
// ahead; what is not a regular file is never opened.
TEST_F(HostDrivesTest, FilesOpenedAheadReadAsTheFilesAreWhenRead) {
  auto bytes = [](size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>(seed + k * 7 % 251);
    return s;
  };
  std::map<std::string, std::string> files = {{"SMALL.TXT", bytes(10, 'a')},
                                              {"EMPTY.TXT", ""},
                                              {"MID.BIN", bytes(5000, 'b')},
                                              {"BIG.BIN", bytes(300000, 'c')},
                                              {"CHANGED.TXT", bytes(5000, 'd')},
                                              {"HEAD.BIN", bytes(300000, 'e')}};
  for (const auto& [name, contents] : files) tree.file("c/" + name, contents);
  ASSERT_EQ(mkfifo(tree.path("c/PIPE.TXT").c_str(), 0644), 0);
  HostDrives drives = drives_at();
  drives.hold_directories(true);
  std::vector<std::string> paths;
  for (const auto& entry : files) paths.push_back("C:\\" + entry.first);
  paths.push_back("C:\\PIPE.TXT");
  std::vector<const char*> batch;
  for (const std::string& p : paths) batch.push_back(p.c_str());
  std::vector<uint64_t> ends(batch.size(), 4096);
  drives.open_ahead(batch.data(), ends.data(), batch.size(), 262144);

  // Nothing holds the pipe open for reading: a writer finds no reader.
  int writer = ::open(tree.path("c/PIPE.TXT").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(writer, -1);
  EXPECT_EQ(errno, ENXIO);
  if (writer >= 0) ::close(writer);
  // A change of the last bytes after the file was opened ahead.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  files["CHANGED.TXT"].replace(4990, 10, "0123456789");
  tree.file("c/CHANGED.TXT", files["CHANGED.TXT"]);
  files["HEAD.BIN"].replace(0, 10, "0123456789");
  tree.file("c/HEAD.BIN", files["HEAD.BIN"]);

  for (const auto& [name, contents] : files) {
    int h = -1;
    ASSERT_EQ(drives.open_read(sjis("C:\\" + name).c_str(), h), 0) << name;
    size_t from = contents.size() > 4096 ? contents.size() - 4096 : 0;
    ASSERT_EQ(drives.seek(h, from), 0);
    std::string tail(4097, '\0');
    long got = drives.read(h, tail.data(), tail.size());
    EXPECT_EQ(tail.substr(0, got > 0 ? static_cast<size_t>(got) : 0), contents.substr(from)) << name;
    std::string head(std::min<size_t>(contents.size(), 262144), '\0');
    ASSERT_EQ(drives.seek(h, 0), 0);
    EXPECT_EQ(drives.read(h, head.data(), head.size()), static_cast<long>(head.size())) << name;
    EXPECT_EQ(head, contents.substr(0, head.size())) << name;
    platform::FileIdentity id;
    ASSERT_EQ(drives.identify(h, id), 0);
    struct stat st;
    ASSERT_EQ(::stat(tree.path("c/" + name).c_str(), &st), 0);
    EXPECT_EQ(id.size, static_cast<uint64_t>(st.st_size)) << name;
    EXPECT_EQ(id.ctime_ns, st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec) << name;
    drives.close(h);
  }
  // Opened ahead again, all of each file asked for, read whole a few bytes
  // at a time.
  std::vector<uint64_t> all(batch.size(), UINT64_MAX);
  drives.open_ahead(batch.data(), all.data(), batch.size(), 262144);
  for (const auto& [name, contents] : files) EXPECT_EQ(read_dos(drives, "C:\\" + name), contents) << name;
  drives.hold_directories(false);
}

// The threads that open files ahead say what they saw of each file: the
// digests of its last block and, for a short file read whole (asked for
// whole, or of a size whose last blocks agree with another's), of all of
// it, and of the head of a longer one; and the first file before it of its
// size found the same byte for byte, to its end. Nothing is said of a file
// changed since, or not opened ahead.
TEST_F(HostDrivesTest, WhatIsSeenAheadIsWhatTheFilesHold) {
  auto bytes = [](size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>(seed + k * 7 % 251);
    return s;
  };
  std::string a = bytes(20000, 'a');
  std::string c = a;
  c[0] = 'c';  // the same last block as A, another start
  std::string la = bytes(600000, 'l');
  std::string lc = la;
  lc[400000] = 'c';  // the same head and last block as LA
  std::vector<std::pair<std::string, std::string>> files = {
      {"A.BIN", a},  {"B.BIN", a},  {"C.BIN", c}, {"D.BIN", c},
      {"E.BIN", bytes(30000, 'e')}, {"F.TXT", bytes(100, 'f')}, {"G.TXT", bytes(100, 'f')},
      {"BIG.BIN", bytes(300000, 'g')}, {"H.BIN", a}, {"LA.BIN", la}, {"LB.BIN", la}, {"LC.BIN", lc}};
  for (const auto& [name, contents] : files) tree.file("c/" + name, contents);
  tree.file("c/I.TXT", a);
  HostDrives drives = drives_at();
  drives.hold_directories(true);
  std::vector<std::string> paths;
  for (const auto& entry : files) paths.push_back("C:\\" + entry.first);
  std::vector<const char*> batch;
  for (const std::string& p : paths) batch.push_back(p.c_str());
  std::vector<uint64_t> ends(batch.size(), 4096);
  drives.open_ahead(batch.data(), ends.data(), batch.size(), 262144);
  drives.open_ahead(nullptr, nullptr, 0, 262144);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string changed = a;
  changed[0] = 'h';
  tree.file("c/H.BIN", changed);

  std::map<std::string, int> handle;
  for (const char* name : {"A.BIN", "B.BIN", "C.BIN", "D.BIN", "E.BIN", "F.TXT", "G.TXT", "BIG.BIN", "H.BIN", "I.TXT",
                           "LA.BIN", "LB.BIN", "LC.BIN"}) {
    ASSERT_EQ(drives.open_read((std::string("C:\\") + name).c_str(), handle[name]), 0) << name;
  }
  auto identity = [&](const char* name) {
    platform::FileIdentity id;
    EXPECT_EQ(drives.identify(handle[name], id), 0);
    return id;
  };
  auto last_block = [](const std::string& s) { return platform::digest_of(s.data() + s.size() - 4096, 4096); };
  // Heads are read ahead only where a processor is to spare.
  bool heads = platform::slice_threads() > 2;
  struct Case {
    const char* name;
    const std::string* contents;
    bool whole;
    bool head;
    const char* twin;
  } cases[] = {
      {"A.BIN", &a, true, false, nullptr},
      {"B.BIN", &a, true, false, "A.BIN"},
      {"C.BIN", &c, true, false, nullptr},
      {"D.BIN", &c, true, false, "C.BIN"},
      {"E.BIN", &files[4].second, false, false, nullptr},
      {"F.TXT", &files[5].second, true, false, nullptr},
      {"G.TXT", &files[5].second, true, false, "F.TXT"},
      {"BIG.BIN", &files[7].second, false, heads, nullptr},
      {"LA.BIN", &la, false, heads, nullptr},
      {"LB.BIN", &la, false, heads, heads ? "LA.BIN" : nullptr},
      {"LC.BIN", &lc, false, heads, nullptr},
  };
  for (const Case& k : cases) {
    platform::BytesSeen seen;
    ASSERT_TRUE(drives.seen_ahead(handle[k.name], seen)) << k.name;
    bool has_last_block = k.contents->size() >= 4096;
    EXPECT_EQ(seen.last_block, has_last_block) << k.name;
    if (has_last_block && seen.last_block) {
      EXPECT_EQ(seen.last_block_digest, last_block(*k.contents)) << k.name;
    }
    EXPECT_EQ(seen.whole, k.whole) << k.name;
    if (k.whole && seen.whole) {
      EXPECT_EQ(seen.whole_digest, platform::digest_of(k.contents->data(), k.contents->size())) << k.name;
    }
    EXPECT_EQ(seen.head, k.head) << k.name;
    if (k.head && seen.head) {
      EXPECT_EQ(seen.head_digest, platform::digest_of(k.contents->data(), 262144)) << k.name;
    }
    EXPECT_EQ(seen.twin, k.twin != nullptr) << k.name;
    if (k.twin && seen.twin) {
      platform::FileIdentity twin = identity(k.twin);
      EXPECT_EQ(seen.twin_identity.device, twin.device) << k.name;
      EXPECT_EQ(seen.twin_identity.inode, twin.inode) << k.name;
      EXPECT_EQ(seen.twin_identity.mtime_ns, twin.mtime_ns) << k.name;
      EXPECT_EQ(seen.twin_identity.ctime_ns, twin.ctime_ns) << k.name;
    }
  }
  platform::BytesSeen seen;
  EXPECT_FALSE(drives.seen_ahead(handle["H.BIN"], seen)) << "changed after it was opened ahead";
  EXPECT_FALSE(drives.seen_ahead(handle["I.TXT"], seen)) << "never opened ahead";
  for (const auto& [name, h] : handle) drives.close(h);
  drives.hold_directories(false);
}

// Reads made at once bring what seeks and reads in turn would: each piece
// its bytes, fewer where the file ends, and each file's next read where its
// last piece ended; a handle that is not open fails alone, with a reason.
TEST_F(HostDrivesTest, ReadsMadeAtOnceBringWhatReadsInTurnWould) {
  std::string big(3 * 1024 * 1024 + 5, '\0');
  for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<char>(k * 131 % 251);
  std::string small = "a few bytes";
  tree.file("c/BIG.BIN", big);
  tree.file("c/SMALL.TXT", small);
  HostDrives drives = drives_at();
  int hb = -1;
  int hs = -1;
  ASSERT_EQ(drives.open_read("C:\\BIG.BIN", hb), 0);
  ASSERT_EQ(drives.open_read("C:\\SMALL.TXT", hs), 0);
  struct Piece {
    int handle;
    uint64_t offset;
    size_t n;
  };
  std::vector<Piece> pieces;
  // Out of order, past the end and across it.
  for (uint64_t at = big.size() - 300000; at + 300000 > 300000; at -= 300000) pieces.push_back({hb, at, 300000});
  pieces.push_back({hb, big.size() + 10, 100});
  pieces.push_back({hs, 4, 100});
  pieces.push_back({hb, big.size() - 7, 100});
  pieces.push_back({hb + hs + 7, 0, 10});
  std::vector<std::string> into(pieces.size());
  std::vector<platform::ReadAt> reads(pieces.size());
  for (size_t k = 0; k < pieces.size(); ++k) {
    into[k].assign(pieces[k].n, '?');
    reads[k].handle = pieces[k].handle;
    reads[k].offset = pieces[k].offset;
    reads[k].n = pieces[k].n;
    reads[k].buffer = into[k].data();
  }
  drives.read_many(reads.data(), reads.size());
  for (size_t k = 0; k + 1 < pieces.size(); ++k) {
    const std::string& file = pieces[k].handle == hb ? big : small;
    std::string expected = pieces[k].offset < file.size() ? file.substr(pieces[k].offset, pieces[k].n) : "";
    ASSERT_EQ(reads[k].got, static_cast<long>(expected.size())) << "piece " << k;
    EXPECT_EQ(into[k].substr(0, expected.size()), expected) << "piece " << k;
  }
  EXPECT_EQ(reads.back().got, -1);
  EXPECT_STREQ(reads.back().reason, "Bad file descriptor");
  char next[4];
  EXPECT_EQ(drives.read(hb, next, sizeof next), 0) << "after the last piece, which reached the end";
  EXPECT_EQ(drives.seek(hs, 0), 0);
  EXPECT_EQ(drives.read(hs, next, sizeof next), 4);
  EXPECT_EQ(std::string(next, 4), "a fe") << "a read's position is its own again after a seek";
  drives.close(hb);
  drives.close(hs);
}

// A front that reads in turn, and compares after reading.
class ReadsInTurn : public platform::FileServicesFront {
 public:
  using FileServicesFront::FileServicesFront;
  void read_many(platform::ReadAt* reads, size_t n) override { read_many_in_turn(reads, n); }
  void compare_many(platform::ReadAt* reads, size_t n, uint8_t* same) override {
    compare_many_by_reads(reads, n, same);
  }
};

// Reads compared in pairs agree only where both brought all they asked for
// and the same bytes, whether the drives compare them where they were read
// or a front reads them in turn and compares them after.
TEST_F(HostDrivesTest, ReadsComparedInPairsAgreeOnlyOnAllTheirBytes) {
  std::string big(3 * 1024 * 1024 + 5, '\0');
  for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<char>(k * 131 % 251);
  std::string changed = big;
  changed[2 * 1024 * 1024 + 17] ^= 1;
  tree.file("c/BIG.BIN", big);
  tree.file("c/COPY.BIN", big);
  tree.file("c/CHANGED.BIN", changed);
  HostDrives drives = drives_at();
  ReadsInTurn in_turn(drives);
  for (platform::FileServices* files : {static_cast<platform::FileServices*>(&drives),
                                        static_cast<platform::FileServices*>(&in_turn)}) {
    int big_h = -1;
    int copy_h = -1;
    int changed_h = -1;
    ASSERT_EQ(files->open_read("C:\\BIG.BIN", big_h), 0);
    ASSERT_EQ(files->open_read("C:\\COPY.BIN", copy_h), 0);
    ASSERT_EQ(files->open_read("C:\\CHANGED.BIN", changed_h), 0);
    const uint64_t kMiB = 1024 * 1024;
    struct Pair {
      int a;
      int b;
      uint64_t offset;
      size_t n;
      bool same;
      const char* what;
    } pairs[] = {
        {big_h, copy_h, 0, kMiB, true, "copies"},
        {big_h, copy_h, 3 * kMiB, 100, false, "both past the end: alike, but short"},
        {big_h, changed_h, kMiB, kMiB, true, "before the changed byte"},
        {big_h, changed_h, 2 * kMiB, kMiB, false, "over the changed byte"},
        {big_h, big_h + copy_h + changed_h + 7, 0, 10, false, "a handle that is not open"},
    };
    constexpr size_t kPairs = sizeof pairs / sizeof pairs[0];
    std::vector<std::string> into(2 * kPairs);
    std::vector<platform::ReadAt> reads(2 * kPairs);
    for (size_t k = 0; k < 2 * kPairs; ++k) {
      const Pair& p = pairs[k / 2];
      into[k].assign(p.n, '?');
      reads[k].handle = k % 2 == 0 ? p.a : p.b;
      reads[k].offset = p.offset;
      reads[k].n = p.n;
      reads[k].buffer = into[k].data();
    }
    uint8_t same[kPairs];
    files->compare_many(reads.data(), reads.size(), same);
    for (size_t k = 0; k < kPairs; ++k) EXPECT_EQ(same[k] != 0, pairs[k].same) << pairs[k].what;
    EXPECT_EQ(reads.back().got, -1);
    char next[4];
    EXPECT_EQ(files->read(copy_h, next, sizeof next), 0) << "a file's next read is where its last piece ended";
    files->close(big_h);
    files->close(copy_h);
    files->close(changed_h);
  }
}

}  // namespace
