#include "platform/aside_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>  // renameat2
#include <cstring>

#include "platform/cp932.h"
#include "platform/host_identity.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// "NAME.futago-delete-<pid>", the directory a file is set aside in, by
// which a user who finds one after a crash knows it; the name is cut, never
// inside a character, to fit a host name.
std::string aside_name(const std::string& host) {
  std::string suffix = ".futago-delete-" + std::to_string(::getpid());
  size_t room = static_cast<size_t>(NAME_MAX) - suffix.size();
  size_t keep = 0;
  for (size_t step; keep < host.size() && keep + (step = utf8_step(host, keep)) <= room;) keep += step;
  return host.substr(0, keep) + suffix;
}

}  // namespace

AsideFiles::~AsideFiles() {
  if (!asides_.empty()) {
    asides_.clear();
    release_ending_signals();
  }
}

int AsideFiles::set_aside(Fd parent, const std::string& host, AsideFile& out, FailureReason& reason) {
  Aside a{std::move(parent), host, aside_name(host), Fd()};
  hold_ending_signals();
  if (int rc = move_aside(a, out.identity, reason)) {
    release_ending_signals();
    return rc;
  }
  std::string shown = utf8_to_cp932_shown(a.dir_name) + "\\" + utf8_to_cp932_shown(a.host);
  std::memset(out.name, 0, sizeof out.name);
  std::memcpy(out.name, shown.data(), std::min(shown.size(), sizeof out.name - 1));
  out.id = next_aside_++;
  asides_.emplace(out.id, std::move(a));
  return kDosOk;
}

// Unlinking asks nothing of the file's own permissions: a read-only file
// goes as it is, and one that does not go keeps them. No one else can put a
// file where it is: what is there is the file set aside, unless that was
// written to meanwhile, which the last look sees.
int AsideFiles::delete_aside(const AsideFile& file, FailureReason& reason) {
  auto it = asides_.find(file.id);
  if (it == asides_.end()) return kDosInvalidHandle;
  Aside& a = it->second;
  struct stat now;
  if (::fstatat(a.dir.get(), a.host.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return reason.failed(dos_error(errno, kDosFileNotFound), errno);
  }
  if (!unchanged_since(identity_of(now), file.identity)) return kDosAccessDenied;
  if (::unlinkat(a.dir.get(), a.host.c_str(), 0) != 0) return reason.failed(dos_error(errno, kDosFileNotFound), errno);
  remove_aside_dir(a);
  asides_.erase(it);
  release_ending_signals();
  return kDosOk;
}

int AsideFiles::put_back(const AsideFile& file, FailureReason& reason) {
  auto it = asides_.find(file.id);
  if (it == asides_.end()) return kDosInvalidHandle;
  Aside& a = it->second;
  int rc = kDosOk;
  if (::renameat2(a.dir.get(), a.host.c_str(), a.parent.get(), a.host.c_str(), RENAME_NOREPLACE) != 0) {
    rc = reason.failed(dos_error(errno, kDosFileNotFound), errno);
  } else {
    remove_aside_dir(a);
  }
  asides_.erase(it);
  release_ending_signals();
  return rc;
}

// Sets the file aside: a directory made for it beside it, which must be
// the one made (its owner this process's, open to no one else), and the
// file moved into it, never over an entry.
int AsideFiles::move_aside(Aside& a, FileIdentity& moved_identity, FailureReason& reason) {
  if (::mkdirat(a.parent.get(), a.dir_name.c_str(), 0700) != 0) return reason.failed(dos_error(errno, kDosFileNotFound), errno);
  a.dir = Fd(::openat(a.parent.get(), a.dir_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat dir;
  struct stat entry;
  if (!a.dir.ok() || ::fstat(a.dir.get(), &dir) != 0 || dir.st_uid != ::geteuid() || (dir.st_mode & 07777) != 0700 ||
      ::fstatat(a.parent.get(), a.dir_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      entry.st_dev != dir.st_dev || entry.st_ino != dir.st_ino) {
    if (a.dir.ok()) remove_aside_dir(a);
    return reason.failed(kDosAccessDenied, "its own directory was not the one made");
  }
  // Whatever holds the name at this instant is what moves.
  if (::renameat2(a.parent.get(), a.host.c_str(), a.dir.get(), a.host.c_str(), RENAME_NOREPLACE) != 0) {
    int error = errno;
    remove_aside_dir(a);
    return reason.failed(dos_error(error, kDosFileNotFound), error);
  }
  struct stat moved;
  moved_identity = ::fstatat(a.dir.get(), a.host.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 ? identity_of(moved)
                                                                                           : FileIdentity{};
  return kDosOk;
}

// The directory goes when it is still the one made and empty.
void AsideFiles::remove_aside_dir(const Aside& a) {
  struct stat dir;
  struct stat entry;
  if (::fstat(a.dir.get(), &dir) == 0 &&
      ::fstatat(a.parent.get(), a.dir_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
      entry.st_dev == dir.st_dev && entry.st_ino == dir.st_ino) {
    ::unlinkat(a.parent.get(), a.dir_name.c_str(), AT_REMOVEDIR);
  }
}

// While a file is set aside, the signals that end the program wait: it
// ends with the file deleted or back under its name.
void AsideFiles::hold_ending_signals() {
  if (!asides_.empty()) return;
  sigset_t ending;
  ::sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&ending, sig);
  ::pthread_sigmask(SIG_BLOCK, &ending, &mask_before_asides_);
}

void AsideFiles::release_ending_signals() {
  if (asides_.empty()) ::pthread_sigmask(SIG_SETMASK, &mask_before_asides_, nullptr);
}

}  // namespace platform
