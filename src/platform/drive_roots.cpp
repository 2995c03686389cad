/*
 * Fixes each drive letter to a host directory at construction, remembering its device and inode,
 * and works out which drive and names the current directory corresponds to. Opening a drive later
 * succeeds only while its path still leads to that same directory.
 */
#include "platform/drive_roots.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>

#include "platform/host_paths.h"

namespace platform {
namespace {

// The file systems whose directories have two links and one more for each
// subdirectory, always.
bool counts_subdirectories(const std::string& root) {
  struct statfs fs;
  if (::statfs(root.c_str(), &fs) != 0) return false;
  switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

DriveRoots::DriveRoots(const std::map<char, std::string>& roots, const std::string& current_dir) {
  for (const auto& [letter, dir] : roots) {
    char l = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (l < 'A' || l > 'Z') continue;
    std::string root = canonical_host_path(dir);
    struct stat st;
    // A root that cannot be used keeps its letter with an empty path, which open answers with an
    // empty Fd.
    if (root.empty() || ::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) root.clear();
    roots_[l] = root;
    root_keys_[l] = root.empty() ? DirKey{} : DirKey{st.st_dev, st.st_ino};
    if (!root.empty() && counts_subdirectories(root)) counting_devices_.push_back(st.st_dev);
  }
  std::string current = canonical_host_path(current_dir);
  size_t deepest = 0;
  for (const auto& [letter, root] : roots_) {
    // The longest root wins: with /home and /home/u, the current directory /home/u/x starts on the
    // drive of /home/u. At equal length the earlier letter stays, as the map is ordered.
    if (root_contains(root, current) && (start_drive_ == 0 || root.size() > deepest)) {
      start_drive_ = letter;
      deepest = root.size();
    }
  }
  if (start_drive_ == 0) return;
  std::string below = current.substr(deepest);
  size_t i = 0;
  while (i < below.size()) {
    size_t slash = below.find('/', i);
    if (slash == std::string::npos) slash = below.size();
    // Empty pieces are skipped, so the rest may begin with a slash ("/x" below /home/u) or not
    // ("home" below /).
    if (slash > i) start_below_.push_back(below.substr(i, slash - i));
    i = slash + 1;
  }
}

Fd DriveRoots::open(char drive) const {
  auto it = roots_.find(drive);
  if (it == roots_.end() || it->second.empty()) return Fd();
  Fd root(::open(it->second.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  // Compares the opened descriptor, not the path, with the key taken at construction, so a
  // directory since replaced by another is refused.
  if (!root.ok() || ::fstat(root.get(), &st) != 0 || !(DirKey{st.st_dev, st.st_ino} == root_keys_.at(drive))) {
    return Fd();
  }
  return root;
}

bool DriveRoots::links_count_subdirectories(dev_t device) const {
  return std::find(counting_devices_.begin(), counting_devices_.end(), device) != counting_devices_.end();
}

}  // namespace platform
