// Directories held and read ahead for a search, on the deepest tree a
// drive may have: what is kept grows with the directories, not with the
// length of their paths, and every path still leads where it should.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host_drives.h"
#include "support/deep_chain.h"
#include "support/temp_tree.h"

namespace {

using platform::HostDrives;
using test::DeepChain;
using test::heap_growth_since;
using test::heap_in_use;

constexpr int kLevels = DeepChain::kDeepest;
// Far below what the paths of every level take together (kLevels * kLevels
// / 2 * 13 bytes, about 6.8 MB) once, let alone twice.
constexpr size_t kMostHeldBytes = 3 << 20;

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
  DeepChain chain(tree.root());
  HostDrives drives({{'C', tree.root()}}, tree.root());
  std::vector<std::string> dirs;
  for (int k = 1; k <= kLevels; ++k) dirs.push_back(DeepChain::dos(k));
  std::vector<const char*> dir_ptrs;
  for (const std::string& d : dirs) dir_ptrs.push_back(d.c_str());
  std::vector<std::string> files;
  for (const std::string& d : dirs) files.push_back(d + "\\F.TXT");
  const std::string deepest_host = chain.host(kLevels);
  size_t before = heap_in_use();
  if (before == 0) GTEST_SKIP() << "the allocator gives no figures here";

  drives.hold_directories(true);
  for (int k = 1; k <= kLevels; ++k) ASSERT_EQ(read_all(drives, files[k - 1]), std::to_string(k)) << "level " << k;
  EXPECT_LT(heap_growth_since(before), kMostHeldBytes) << "after opening every level's file";
  EXPECT_EQ(drives.host_path(files.back().c_str()), deepest_host + "/F.TXT");
  std::string host_dir;
  std::unordered_map<std::string, std::string> names;
  ASSERT_TRUE(drives.host_names(dirs.back().c_str(), host_dir, names));
  EXPECT_EQ(host_dir, deepest_host);
  drives.hold_directories(false);

  drives.hold_directories(true);
  drives.read_ahead(dir_ptrs.data(), dir_ptrs.size(), platform::kAttrReadOnly);
  EXPECT_LT(heap_growth_since(before), kMostHeldBytes) << "after reading every level ahead";
  for (int k = 1; k <= kLevels; ++k) {
    platform::FindData f;
    std::string pattern = dirs[k - 1] + "\\*.*";
    ASSERT_EQ(drives.find_first(pattern.c_str(), platform::kAttrReadOnly, f), platform::kDosOk) << "level " << k;
    EXPECT_STREQ(f.name, "F.TXT");
  }
  EXPECT_LT(heap_growth_since(before), kMostHeldBytes) << "after listing every level";
  EXPECT_EQ(read_all(drives, files.back()), std::to_string(kLevels));
  EXPECT_EQ(drives.host_path(files.back().c_str()), deepest_host + "/F.TXT");
  drives.hold_directories(false);
}

}  // namespace
