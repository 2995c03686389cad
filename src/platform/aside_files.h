// Files set aside on their way to deletion: each moved into a directory of
// its own made beside it, then unlinked there or put back under its name.
// While any is set aside, the signals that end the program wait.
#pragma once

#include <signal.h>

#include <map>
#include <string>

#include "platform/failure_reason.h"
#include "platform/owned_fd.h"

namespace platform {

class AsideFiles {
 public:
  AsideFiles() = default;
  AsideFiles(const AsideFiles&) = delete;
  AsideFiles& operator=(const AsideFiles&) = delete;
  ~AsideFiles();

  // Sets aside the entry `host` of the directory `parent`, a regular file
  // when it was last looked at.
  int set_aside(Fd parent, const std::string& host, AsideFile& out, FailureReason& reason);
  int delete_aside(const AsideFile& file, FailureReason& reason);
  int put_back(const AsideFile& file, FailureReason& reason);

 private:
  // A file set aside: its directory, the name it had (and has in its own
  // directory), that directory's name and the directory itself.
  struct Aside {
    Fd parent;
    std::string host;
    std::string dir_name;
    Fd dir;
  };
  int move_aside(Aside& a, FileIdentity& moved_identity, FailureReason& reason);
  static void remove_aside_dir(const Aside& a);
  void hold_ending_signals();
  void release_ending_signals();

  std::map<int, Aside> asides_;  // by number
  int next_aside_ = 0;
  // The signal mask from before the first file was set aside.
  sigset_t mask_before_asides_;
};

}  // namespace platform
