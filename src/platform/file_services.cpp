#include "platform/file_services.h"

namespace platform {

bool same_host_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.layered != 0 && a.layered == b.layered) return true;
  if (a.unplaced != 0 && b.unplaced != 0 && a.unplaced != b.unplaced &&
      static_cast<uint32_t>(a.unplaced) == static_cast<uint32_t>(b.unplaced)) {
    return true;
  }
  if (a.inode != b.inode) return false;
  if (a.device == b.device) return true;
  return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns;
}

bool unchanged_since(const FileIdentity& now, const FileIdentity& then) {
  return now.device == then.device && now.inode == then.inode && now.size == then.size &&
         now.mtime_ns == then.mtime_ns;
}

}  // namespace platform
