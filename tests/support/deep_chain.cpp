/*
 * Builds and removes the chain through directory descriptors: once the root is open, each call
 * names a single entry relative to the level above it. The constructor walks down, creating as it
 * goes; the destructor descends first and removes on the way back up.
 */
#include "support/deep_chain.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace test {
namespace {

// Takes over dir and closes it. The level below is emptied before its unlinkat, since only an
// empty directory can be removed.
void remove_below(int dir, int k, int levels) {
  if (k <= levels) {
    remove_below(::openat(dir, DeepChain::level_name(k).c_str(), O_RDONLY | O_DIRECTORY), k + 1, levels);
    ::unlinkat(dir, DeepChain::level_name(k).c_str(), AT_REMOVEDIR);
  }
  ::unlinkat(dir, "F.TXT", 0);
  ::close(dir);
}

}  // namespace

DeepChain::DeepChain(const std::string& root, int levels) : root_(root), levels_(levels) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int k = 1; k <= levels; ++k) {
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

DeepChain::~DeepChain() { remove_below(::open(root_.c_str(), O_RDONLY | O_DIRECTORY), 1, levels_); }

std::string DeepChain::level_name(int k) {
  std::string digits = std::to_string(k);
  // 42 becomes LVL00042.DIR; more than five digits would make the padding count wrap.
  return "LVL" + std::string(5 - digits.size(), '0') + digits + ".DIR";
}

std::string DeepChain::dos(int k) {
  std::string path = "C:";
  for (int i = 1; i <= k; ++i) path += "\\" + level_name(i);
  return path;
}

std::string DeepChain::host(int k) const {
  std::string path = root_;
  for (int i = 1; i <= k; ++i) path += "/" + level_name(i);
  return path;
}

size_t heap_in_use() {
  struct mallinfo2 m = ::mallinfo2();
  // Blocks the allocator maps directly are counted in hblkhd, not in uordblks.
  return m.uordblks + m.hblkhd;
}

size_t heap_growth_since(size_t before) {
  size_t now = heap_in_use();
  return now > before ? now - before : 0;
}

}  // namespace test
