// Overlay mounts for tests: a directory seen a second time, through an
// overlay, where every file keeps its inode but shows the overlay's device.
#pragma once

#include <string>

#include "support/temp_tree.h"

namespace test {

class Overlay {
 public:
  Overlay() = default;
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // Shows `lower` at `at` (an existing directory), its changes going to
  // layers of its own; false where mounting is refused (why() says why).
  bool mount(const std::string& lower, const std::string& at);
  // The same with the layers where the caller wants them (upper and work
  // existing directories of one file system).
  bool mount(const std::string& lower, const std::string& upper, const std::string& work, const std::string& at);
  // The same with the layers given relative to `from`, mounted from there,
  // as a mount command run in that directory does.
  bool mount_from(const std::string& from, const std::string& lower, const std::string& upper,
                  const std::string& work, const std::string& at);
  const std::string& why() const { return why_; }

  // Empty when this process may mount an overlay, else the reason.
  static std::string refused();

 private:
  TempTree layers_;
  std::string at_;
  std::string why_;
};

}  // namespace test
