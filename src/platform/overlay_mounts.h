// Overlay mounts as the mount table tells them. A file an overlay shows at
// a path below its mount point is the file at that path below its upper
// directory, or below one of its lower ones; its inode number there need
// not be the one the overlay reports (after a copy-up it is not), so these
// files are known by their path below the overlay instead.
//
// The mount table keeps layer paths as they were given, relative ones
// relative to the mounter's directory, which it does not record. Those are
// looked for below the mount point and each directory above it: where they
// are found all together in exactly one of these, as overlay's own
// directories, they are taken from there. An overlay whose layers are
// still not found could have any file of a drive as a layer's: a file
// below its mount point is then known by its name alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct OverlayMount {
  // The mount's own number in the table: it stays while the overlay is
  // mounted, whatever is mounted or unmounted beside it.
  uint64_t id = 0;
  std::string mount_point;
  std::string upper;  // empty: a read-only overlay
  std::string work;
  std::vector<std::string> lowers;  // top first
};

// The overlay mounts of a /proc/self/mountinfo text, its escapes undone.
std::vector<OverlayMount> overlay_mounts(std::string_view mountinfo);

// The directories of the overlays that lie in a drive or hold one, and the
// mount number of the overlay each belongs to: a file looked at before and
// after another mount came or went has the same numbers.
class OverlayLayers {
 public:
  // Reads the mount table again, when it changed since the last time.
  void refresh(const std::map<char, std::string>& roots);
  // The same for a mount table given as text (its layers are looked for on
  // this host).
  void refresh_from(std::string_view mountinfo, const std::map<char, std::string>& roots);

  // True when no overlay bears on the drives: then every file's numbers
  // are 0.
  bool empty() const { return dirs_.empty() && unplaced_.empty(); }
  // For a host path (canonical): non-zero when it lies below a directory of
  // an overlay, the same for every path that overlay shows as one file.
  uint64_t layered_path(std::string_view host_path) const;
  // For a host path (canonical), while an overlay whose layers were not
  // found bears on the drives: FileIdentity::unplaced, from its name and
  // the overlay it lies below, if any; otherwise 0.
  uint64_t unplaced_path(std::string_view host_path) const;

 private:
  struct Dir {
    std::string path;
    uint64_t overlay;
  };
  std::vector<Dir> dirs_;
  std::vector<Dir> unplaced_;  // mount points
  std::string table_;  // the mount table the dirs were taken from
};

}  // namespace platform
