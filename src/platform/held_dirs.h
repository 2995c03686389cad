// Walks to the directory a DOS path names, one level at a time, never
// through a symbolic link, and, while a search holds directories, keeps
// those walked to (and those read ahead, all at once, for its listings)
// open within a budget of descriptors, so that opening the files of one
// directory after another costs no walk each.
//
// A held directory is known by its place: its parent's place and its DOS
// name. So what the cache keeps grows with the directories, not with the
// length of their paths, and a directory's host path is made only when it
// is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/dos_paths.h"
#include "platform/drive_roots.h"
#include "platform/failure_reason.h"
#include "platform/owned_fd.h"

namespace platform {

// The directory `host` of the directory open on dirfd, opened; never
// through a link, nor waiting on anything but a directory.
Fd open_subdir(int dirfd, const std::string& host);

// Why open_regular_file opened nothing (or look_at_regular_file found no
// regular file), and the host's errno where it said.
struct NotOpened {
  enum Why { kNotLookedAt, kDirectory, kNotRegular, kNotOpened, kNotIdentified } why;
  int error;
};
// Whether `host` in the directory open on dirfd is a regular file, its stat
// in st; its name is looked at without following a link, and nothing is
// opened.
bool look_at_regular_file(int dirfd, const std::string& host, struct stat& st, NotOpened& not_opened);
// The regular file `host` of the directory open on dirfd, opened for
// reading, its stat in st. Looked at first: even a non-blocking open of a
// FIFO or a device has effects (a waiting writer goes on). Opened without
// following a link and non-blocking all the same, for an entry swapped
// meanwhile, and looked at again through the descriptor.
Fd open_regular_file(int dirfd, const std::string& host, struct stat& st, NotOpened& not_opened);

class HeldDirs;

// A directory a walk reached. When it is held it is borrowed from the
// cache until the next walk; otherwise it is this object's own.
class WalkedDir {
 public:
  int fd() const { return fd_; }
  DosNameTable& names() const { return *names_; }
  bool held() const { return held_ != nullptr; }
  std::string host_path() const;
  // The descriptor, for a directory walked to afresh.
  Fd take_fd() { return std::move(own_); }

 private:
  friend class HeldDirs;
  Fd own_;
  int fd_ = -1;
  DosNameTable* names_ = nullptr;
  std::string host_;  // when not held
  const HeldDirs* held_ = nullptr;
  uint32_t place_ = 0;  // when held
};

class HeldDirs {
 public:
  HeldDirs(const DriveRoots& roots, DirListings& listings, FailureReason& reason)
      : roots_(roots), listings_(listings), reason_(reason) {}

  // Holding on or off; switching either way lets every directory go.
  void hold(bool on);
  bool holding() const { return holding_; }
  // The descriptors the files opened ahead may take while holding: a
  // quarter of those the held directories would have, taken from them.
  size_t files_ahead_room() const { return files_ahead_room_; }

  // The directory named by the first `count` names of the path. While
  // directories are held (and the walk is not to be afresh), it starts from
  // the deepest level held and every level it reaches is held too.
  int walk(const DosPath& p, size_t count, WalkedDir& out, bool afresh = false);

  // Reads the directories ahead, all at once, each from its parent (a
  // drive's root, or one held already, through its own descriptor): only
  // while directories are held, and as many as may be held with their
  // parents. A directory that cannot be read ahead is listed as usual.
  // How many, from the first, it went through (at least one, of n > 0):
  // those after them were left for another call. One read for its
  // subdirectories that has none is not held once listed, and is not read
  // at all where its link count says so.
  size_t read_ahead(const char* const* dos_dirs, size_t n, Wanted wanted);
  // The entries of the directory the first `count` names of the path name,
  // from what was read ahead of it for this kind of listing; false when
  // nothing was.
  bool list_read_ahead(const DosPath& p, size_t count, Wanted wanted, std::vector<HostEntry>& entries);

  // A share of a held directory's descriptor, which keeps it open while
  // the share lasts.
  std::shared_ptr<const Fd> share(const WalkedDir& dir) const;

  // The host path of a held directory's place.
  std::string host_path(uint32_t place) const;

 private:
  static constexpr uint32_t kNoPlace = UINT32_MAX;
  // A directory walked to while holding: the place of its parent (none at
  // a drive's root) and its host name there (a root's: its host path).
  struct Place {
    uint32_t parent;
    std::string host;
  };
  struct PlaceKey {
    uint32_t parent;
    std::string dos;  // upper-cased; a root's: its drive letter
    bool operator==(const PlaceKey&) const = default;
  };
  struct PlaceKeyHash {
    size_t operator()(const PlaceKey& k) const { return std::hash<std::string>()(k.dos) * 31 + k.parent; }
  };
  // Shared with the threads that open files in it ahead, so that it stays
  // open until they are done, however soon it is let go.
  struct Held {
    std::shared_ptr<const Fd> fd;
    DosNameTable* names;
  };
  // Read on threads of its own: taken by the directory's first listing.
  // Its descriptor, unless the directory was held already (and read through
  // the held one) or has no subdirectory to walk through; and the names of
  // a directory that had none, given on the thread that read it.
  struct ReadAhead {
    Fd fd;
    DirKey key{};
    RawListing raw;
    std::unique_ptr<DosNameTable> names;
    bool ok = false;
  };
  // A directory to read ahead, from its parent or through its own held
  // descriptor.
  struct ReadJob {
    int dirfd;  // its parent's; its own when it is held
    std::string name;
    uint32_t at;
    ReadAhead* into;
    size_t given;  // its place among the directories asked for
    bool held;
  };

  uint32_t place(uint32_t parent, const std::string& dos, const std::string& host);
  // The places of the path's levels that are known, from its root down.
  std::vector<uint32_t> known_places(const DosPath& p, const std::vector<std::string>& dos, size_t count) const;
  void keep(uint32_t at, Fd fd, DosNameTable* names, WalkedDir& out);
  void lend(uint32_t at, WalkedDir& out);
  int walk_afresh(const DosPath& p, const std::vector<std::string>& dos, size_t count, WalkedDir& out);
  void let_go_of_all();
  void let_go_when_full(size_t more);
  static void read_all(const DriveRoots& roots, const DirListings& listings, std::vector<ReadJob>& jobs,
                       Wanted wanted);

  const DriveRoots& roots_;
  DirListings& listings_;
  FailureReason& reason_;
  bool holding_ = false;
  size_t most_held_ = 0;  // set whenever holding begins
  size_t files_ahead_room_ = 0;
  size_t held_clears_ = 0;
  std::vector<Place> places_;
  std::unordered_map<PlaceKey, uint32_t, PlaceKeyHash> place_of_;
  std::unordered_map<uint32_t, Held> held_;
  std::unordered_map<uint32_t, ReadAhead> read_ahead_;
  Wanted read_ahead_for_ = Wanted::kAll;
};

}  // namespace platform
