// A slow drive for the terminal tests, put in front of futago's file calls
// with LD_PRELOAD, so that a test can look at the screen while futago waits
// on its files:
//   SLOW_DRIVE_MS=n        each directory opened (openat) takes n ms longer
//   SLOW_DRIVE_HOLD=text   a directory opened whose name begins with text
//                          is held: the Nth call held creates
//                          $SLOW_DRIVE_GATES/held-N and goes on once
//                          $SLOW_DRIVE_GATES/go-N exists
//   SLOW_DRIVE_HOLD_UNLINK=text
//                          likewise a file (never a directory) unlinked
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::atomic<int> held_calls{0};

void pause_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

bool held(const char* setting, const char* name) {
  const char* prefix = std::getenv(setting);
  return prefix != nullptr && *prefix != '\0' && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

void hold() {
  const char* gates = std::getenv("SLOW_DRIVE_GATES");
  if (gates == nullptr) return;
  std::string number = std::to_string(++held_calls);
  std::string mark = std::string(gates) + "/held-" + number;
  std::string go = std::string(gates) + "/go-" + number;
  int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  while (::access(go.c_str(), F_OK) != 0) pause_ms(10);
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if ((flags & O_TMPFILE) == O_DIRECTORY) {
    if (const char* ms = std::getenv("SLOW_DRIVE_MS")) pause_ms(std::atol(ms));
    if (held("SLOW_DRIVE_HOLD", path)) hold();
  }
  return real(dirfd, path, flags, mode);
}

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
  static auto real = next<int (*)(int, const char*, int)>("unlinkat");
  if ((flags & AT_REMOVEDIR) == 0 && held("SLOW_DRIVE_HOLD_UNLINK", path)) hold();
  return real(dirfd, path, flags);
}
