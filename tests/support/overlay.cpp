/*
 * Mounts an overlay and remembers its mount point, which the destructor detaches before layers_
 * and its directories are destroyed. Each way of mounting goes through the four-path mount(),
 * which records the mount point on success or the errno text on failure.
 */
#include "support/overlay.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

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

bool Overlay::mount_from(const std::string& from, const std::string& lower, const std::string& upper,
                         const std::string& work, const std::string& at) {
  // Kept open as the way back, since chdir moves the whole process. `at` has to be absolute: the
  // destructor unmounts it from the directory returned to.
  int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || ::chdir(from.c_str()) != 0) {
    why_ = std::strerror(errno);
    if (here >= 0) ::close(here);
    return false;
  }
  bool mounted = mount(lower, upper, work, at);
  bool back = ::fchdir(here) == 0;
  // A failed return makes the result false, though the mount then stands until the destructor.
  if (!back) why_ = std::string("cannot return from ") + from + ": " + std::strerror(errno);
  ::close(here);
  return mounted && back;
}

std::string Overlay::refused() {
  TempTree t;
  t.dir("lower");
  t.dir("at");
  // Declared after t, so it unmounts before t removes the directories.
  Overlay probe;
  return probe.mount(t.path("lower"), t.path("at")) ? std::string() : probe.why();
}

}  // namespace test
