#include "platform/dir_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "platform/file_services.h"
#include "platform/thread_slices.h"

namespace platform {
namespace {

// An entry as getdents64 gives it.
struct linux_dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// A listing takes one stat per entry; a large directory's are taken by
// several threads at once.
void stat_entries(RawListing& r, bool threads) {
  size_t n = r.stats.which.size();
  auto take = [&r](size_t from, size_t to) { r.stats.take(r.hosts, from, to); };
  if (threads) {
    in_slices(n, kStatsPerSlice, take);
  } else {
    take(0, n);
  }
}

// The directory's entries from its start, read straight from its
// descriptor: no stream of its own to open and close for each listing. A
// descriptor just opened is at the start already.
bool read_names(int dirfd, bool opened_now, RawListing& r, char* buffer) {
  r.hosts.clear();
  r.types.clear();
  if (!opened_now && ::lseek(dirfd, 0, SEEK_SET) != 0) return false;
  for (;;) {
    long n = ::syscall(SYS_getdents64, dirfd, buffer, kDirentBufferBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct linux_dirent64*>(buffer + at);
      if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
        r.hosts.emplace_back(d->d_name);
        r.types.push_back(d->d_type);
      }
      at += d->d_reclen;
    }
  }
}

// Byte-wise order of the host names: the host's own order follows hashes
// or history, but trees, lists and alias numbers should come out the same
// on every run and machine.
void sort_by_name(RawListing& x) {
  std::vector<std::string>& hosts = x.hosts;
  std::vector<size_t> order(hosts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // std::string compares as unsigned bytes, and no two names are equal.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return hosts[a] < hosts[b]; });
  std::vector<std::string> sorted_hosts;
  std::vector<unsigned char> sorted_types;
  sorted_hosts.reserve(order.size());
  sorted_types.reserve(order.size());
  for (size_t k : order) {
    sorted_hosts.push_back(std::move(hosts[k]));
    sorted_types.push_back(x.types[k]);
  }
  hosts.swap(sorted_hosts);
  x.types.swap(sorted_types);
}

}  // namespace

Wanted wanted_by(uint8_t search_attr) {
  if (search_attr & kAttrOnlyDirectories) return Wanted::kDirectories;
  return (search_attr & kAttrDirectory) ? Wanted::kAll : Wanted::kFiles;
}

bool looked_at(Wanted wanted, unsigned char type) {
  if (wanted == Wanted::kDirectories) return type == DT_UNKNOWN;
  return wanted == Wanted::kAll || type != DT_DIR;
}

void EntryStats::take(const std::vector<std::string>& hosts, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    struct stat st;
    ok[k] = ::fstatat(dirfd, hosts[which[k]].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (ok[k]) stats[k] = EntryStat{st.st_mode, static_cast<uint64_t>(st.st_size)};
  }
}

bool gather_names(int dirfd, bool opened_now, Wanted wanted, RawListing& r, char* buffer) {
  if (!read_names(dirfd, opened_now, r, buffer)) return false;
  sort_by_name(r);
  EntryStats& e = r.stats;
  e.dirfd = dirfd;
  e.which.clear();
  for (size_t k = 0; k < r.hosts.size(); ++k) {
    if (looked_at(wanted, r.types[k])) e.which.push_back(static_cast<uint32_t>(k));
  }
  e.stats.assign(e.which.size(), EntryStat{});
  e.ok.assign(e.which.size(), 0);
  return true;
}

bool gather(int dirfd, Wanted wanted, RawListing& r, char* buffer, bool threads) {
  if (!gather_names(dirfd, false, wanted, r, buffer)) return false;
  stat_entries(r, threads);
  return true;
}

}  // namespace platform
