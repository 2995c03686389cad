// The drive letters mapped onto host directories, each known by the
// device and inode it had when mapped, and the start drive: the one that
// holds the current directory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dos_name_table.h"
#include "platform/owned_fd.h"

namespace platform {

class DriveRoots {
 public:
  // roots: drive letter (A-Z) -> host directory.
  DriveRoots(const std::map<char, std::string>& roots, const std::string& current_dir);

  const std::map<char, std::string>& paths() const { return roots_; }  // canonical; empty: no disk
  // The root's host path; empty for a drive with no disk.
  const std::string& path(char drive) const { return roots_.at(drive); }
  // The root, opened; not open when the drive has no disk or its path now
  // names a link or another directory.
  Fd open(char drive) const;

  // Whether a directory's link count on this device tells whether it has
  // subdirectories (two: none). Only for the file systems of the drives'
  // roots known to keep it so: others give directories one link, or always
  // two (a network share).
  bool links_count_subdirectories(dev_t device) const;

  char start_drive() const { return start_drive_; }  // 0: none
  // Host names from the start drive's root down to the current directory.
  const std::vector<std::string>& start_below() const { return start_below_; }

 private:
  std::map<char, std::string> roots_;
  // Each root as it was when mapped: a root that is now another directory,
  // or a link, is a drive that cannot be read.
  std::map<char, DirKey> root_keys_;
  std::vector<dev_t> counting_devices_;
  char start_drive_ = 0;
  std::vector<std::string> start_below_;
};

}  // namespace platform
