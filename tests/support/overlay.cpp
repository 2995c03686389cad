#include "support/overlay.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace test {

Overlay::~Overlay() {
  // Detached, so that a file still open through it cannot keep it mounted
  // over a tree about to be removed.
  if (!at_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
}

bool Overlay::mount(const std::string& lower, const std::string& at) {
  layers_.dir("upper");
  layers_.dir("work");
  return mount(lower, layers_.path("upper"), layers_.path("work"), at);
}

bool Overlay::mount(const std::string& lower, const std::string& upper, const std::string& work,
                    const std::string& at) {
  std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
  if (::mount("overlay", at.c_str(), "overlay", 0, options.c_str()) != 0) {
    why_ = std::strerror(errno);
    return false;
  }
  at_ = at;
  return true;
}

std::string Overlay::refused() {
  TempTree t;
  t.dir("lower");
  t.dir("at");
  Overlay probe;
  return probe.mount(t.path("lower"), t.path("at")) ? std::string() : probe.why();
}

}  // namespace test
