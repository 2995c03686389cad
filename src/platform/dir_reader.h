// One directory read from its descriptor: its names in byte order, their
// types, and the stats a listing must look at, taken by several threads
// for a large directory.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a listing must look at: a search for directories alone or files
// alone need not stat what the directory already says is the other kind.
enum class Wanted { kAll, kDirectories, kFiles };

Wanted wanted_by(uint8_t search_attr);

// A walk of the tree needs only to know the directories, which the
// directory itself tells where it can: their attributes are not asked; a
// search for files passes over what the directory says is one.
bool looked_at(Wanted wanted, unsigned char type);

constexpr size_t kDirentBufferBytes = 64 * 1024;

// What a listing uses of an entry's stat: its kind and permissions, and
// its size. A search may hold the listings of thousands of directories at
// once, read ahead: the whole stat is nine times as large.
struct EntryStat {
  mode_t mode = 0;
  uint64_t size = 0;
};

// The stats of the entries a listing looks at (`which`, by their place
// among the directory's names), as fstatat with no link followed gives
// them; ok is false where it failed.
struct EntryStats {
  int dirfd = -1;
  std::vector<uint32_t> which;
  std::vector<EntryStat> stats;
  std::vector<uint8_t> ok;

  void take(const std::vector<std::string>& hosts, size_t from, size_t to);
};

// One directory as read: its names in byte order with their types, and the
// stats of those a listing must look at.
struct RawListing {
  std::vector<std::string> hosts;
  std::vector<unsigned char> types;
  EntryStats stats;
};

// Reads a directory in name order and stats what the listing must look at,
// on threads of their own for a large one when `threads`. buffer holds
// kDirentBufferBytes.
bool gather(int dirfd, Wanted wanted, RawListing& r, char* buffer, bool threads);
// The same but for the stats, which r.stats takes afterwards (their room
// is made); from a descriptor read before or `opened_now`.
bool gather_names(int dirfd, bool opened_now, Wanted wanted, RawListing& r, char* buffer);
// A large directory's stats are taken this many at a time.
constexpr size_t kStatsPerSlice = 128;

}  // namespace platform
