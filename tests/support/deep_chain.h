// The deepest tree a drive may have, for tests: below a root, directories
// each inside the one before, of 12-byte 8.3 names, each holding a file
// F.TXT whose contents are its depth. Made and removed a level at a time,
// since the whole path is longer than the host lets one path be.
#pragma once

#include <string>

namespace test {

class DeepChain {
 public:
  static constexpr int kDeepest = 1023;  // with the root, the most directories a drive may have

  DeepChain(const std::string& root, int levels = kDeepest);
  ~DeepChain();
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  static std::string level_name(int k);  // "LVL00001.DIR"
  // "C:\LVL00001.DIR\...", down to level k.
  static std::string dos(int k);
  std::string host(int k) const;

 private:
  std::string root_;
  int levels_;
};

// The heap in use, or 0 where the allocator does not tell.
size_t heap_in_use();
// How much the heap in use grew since it was `before`; 0 when it shrank.
size_t heap_growth_since(size_t before);

}  // namespace test
