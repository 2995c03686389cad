// Directories held and read ahead for a search, on the deepest tree a
// drive may have: what is kept grows with the directories, not with the
// length of their paths, and every path still leads where it should.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host_drives.h"
#include "support/temp_tree.h"

namespace {

using platform::HostDrives;

constexpr int kLevels = 1023;  // with the root, the most directories a drive may have
// Far below what the paths of every level take together (kLevels * kLevels
// / 2 * 13 bytes, about 6.8 MB) once, let alone twice.
constexpr size_t kMostHeldBytes = 3 << 20;

// A 12-byte 8.3 name, the longest a level can take.
std::string level_name(int k) {
  std::string digits = std::to_string(k);
  return "LVL" + std::string(5 - digits.size(), '0') + digits + ".DIR";
}

// Below root: kLevels directories, one in the other, each with a file
// F.TXT holding its depth. Made and removed a level at a time, since the
// whole path is longer than the host lets one path be.
class Chain {
 public:
  explicit Chain(const std::string& root) : root_(root) {
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int k = 1; k <= kLevels; ++k) {
      ::mkdirat(dir, level_name(k).c_str(), 0755);
      int below = ::openat(dir, level_name(k).c_str(), O_RDONLY | O_DIRECTORY);
      ::close(dir);
      dir = below;
      int f = ::openat(dir, "F.TXT", O_WRONLY | O_CREAT, 0644);
      std::string text = std::to_string(k);
      EXPECT_EQ(::write(f, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(f);
    }
    ::close(dir);
  }
  ~Chain() { remove(::open(root_.c_str(), O_RDONLY | O_DIRECTORY), 1); }

  // "C:\LVL00001.DIR\...", down to level k.
  static std::string dos(int k) {
    std::string path = "C:";
    for (int i = 1; i <= k; ++i) path += "\\" + level_name(i);
    return path;
  }
  std::string host(int k) const {
    std::string path = root_;
    for (int i = 1; i <= k; ++i) path += "/" + level_name(i);
    return path;
  }

 private:
  static void remove(int dir, int k) {
    if (k <= kLevels) {
      remove(::openat(dir, level_name(k).c_str(), O_RDONLY | O_DIRECTORY), k + 1);
      ::unlinkat(dir, level_name(k).c_str(), AT_REMOVEDIR);
    }
    ::unlinkat(dir, "F.TXT", 0);
    ::close(dir);
  }

  std::string root_;
};

// The heap in use, or 0 where the allocator does not tell.
size_t heap_in_use() {
  struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

std::string read_all(HostDrives& drives, const std::string& dos_path) {
  int h = -1;
  if (drives.open_read(dos_path.c_str(), h) != platform::kDosOk) return "<not opened>";
  char buf[16];
  long n = drives.read(h, buf, sizeof buf);
  drives.close(h);
  return n < 0 ? "<read error>" : std::string(buf, static_cast<size_t>(n));
}

// A search opening the file of every level in turn, its directory held,
// and one reading every level ahead and listing it: each file opens, the
// host paths come out whole, and the heap grows by far less than the
// levels' paths would take.
TEST(HeldDirectories, TheDeepestDriveIsHeldByItsDirectoriesNotTheirPaths) {
  test::TempTree tree;
  Chain chain(tree.root());
  HostDrives drives({{'C', tree.root()}}, tree.root());
  std::vector<std::string> dirs;
  for (int k = 1; k <= kLevels; ++k) dirs.push_back(Chain::dos(k));
  std::vector<const char*> dir_ptrs;
  for (const std::string& d : dirs) dir_ptrs.push_back(d.c_str());
  std::vector<std::string> files;
  for (const std::string& d : dirs) files.push_back(d + "\\F.TXT");
  const std::string deepest_host = chain.host(kLevels);
  size_t before = heap_in_use();
  if (before == 0) GTEST_SKIP() << "the allocator gives no figures here";

  drives.hold_directories(true);
  for (int k = 1; k <= kLevels; ++k) ASSERT_EQ(read_all(drives, files[k - 1]), std::to_string(k)) << "level " << k;
  EXPECT_LT(heap_in_use() - before, kMostHeldBytes) << "after opening every level's file";
  EXPECT_EQ(drives.host_path(files.back().c_str()), deepest_host + "/F.TXT");
  std::string host_dir;
  std::unordered_map<std::string, std::string> names;
  ASSERT_TRUE(drives.host_names(dirs.back().c_str(), host_dir, names));
  EXPECT_EQ(host_dir, deepest_host);
  drives.hold_directories(false);

  drives.hold_directories(true);
  drives.read_ahead(dir_ptrs.data(), dir_ptrs.size(), platform::kAttrReadOnly);
  EXPECT_LT(heap_in_use() - before, kMostHeldBytes) << "after reading every level ahead";
  for (int k = 1; k <= kLevels; ++k) {
    platform::FindData f;
    std::string pattern = dirs[k - 1] + "\\*.*";
    ASSERT_EQ(drives.find_first(pattern.c_str(), platform::kAttrReadOnly, f), platform::kDosOk) << "level " << k;
    EXPECT_STREQ(f.name, "F.TXT");
  }
  EXPECT_LT(heap_in_use() - before, kMostHeldBytes) << "after listing every level";
  EXPECT_EQ(read_all(drives, files.back()), std::to_string(kLevels));
  EXPECT_EQ(drives.host_path(files.back().c_str()), deepest_host + "/F.TXT");
  drives.hold_directories(false);
}

}  // namespace
