#include "platform/held_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/dos_names.h"
#include "platform/files_ahead.h"
#include "platform/host_paths.h"
#include "platform/thread_slices.h"

namespace platform {
namespace {

// Directories read ahead are handed to the threads this many at a time.
constexpr size_t kReadAheadsPerSlice = 8;
// Held directories let go of are closed this many to a thread at least.
constexpr size_t kClosesPerSlice = 64;
// Files opened ahead at most, with their directories: a window of them
// beside what the search has not yet taken of the window before (with
// half as many, a search of many small directories let go of a quarter of
// its files before it took them, and opened them again).
constexpr size_t kMostFilesAhead = 512;
// Descriptors the file services may need at once besides the directories
// held: the files of a comparison and those read again meanwhile, a walk
// afresh, and the files done with that the threads are yet to close.
constexpr size_t kDescriptorsBesideHeld = 8 + 2 * kMostClosingLater;

// The descriptors the process has open now.
size_t open_descriptors(rlim_t limit) {
  if (DIR* d = ::opendir("/proc/self/fd")) {
    size_t n = 0;
    while (const struct dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n - 1;  // the listing's own
  }
  size_t n = 0;
  for (rlim_t fd = 0; fd < std::min<rlim_t>(limit, 65536); ++fd) n += ::fcntl(static_cast<int>(fd), F_GETFD) != -1;
  return n;
}

// Directories kept while a search holds them each take a descriptor: at
// most half of those the process may have, and none that the file services
// or the rest of the process need, so that futago never runs out of them on
// its own. Beyond that many they are all let go and walked to again; with
// none to spare, none is held.
size_t most_held_directories() {
  rlim_t n = descriptor_limit();
  rlim_t taken = open_descriptors(n) + kDescriptorsBesideHeld;
  rlim_t spare = n > taken ? n - taken : 0;
  return static_cast<size_t>(std::min<rlim_t>({n / 2, spare, 4096}));
}

// The path's first `count` names as their directories' tables know them.
std::vector<std::string> dos_keys(const DosPath& p, size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) keys.push_back(canonical_dos_name(p.names[i]));
  return keys;
}

NotOpened::Why kind_of(const struct stat& s) { return S_ISDIR(s.st_mode) ? NotOpened::kDirectory : NotOpened::kNotRegular; }

// Whether a directory read for its subdirectories has any.
bool has_subdirectory(const RawListing& r) {
  for (unsigned char type : r.types) {
    if (type == DT_DIR) return true;
  }
  for (size_t s = 0; s < r.stats.which.size(); ++s) {
    if (r.stats.ok[s] && S_ISDIR(r.stats.stats[s].mode)) return true;
  }
  return false;
}

// Whether a directory's link count says it has no subdirectory.
bool links_say_no_subdirectory(const DriveRoots& roots, const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_nlink == 2 && roots.links_count_subdirectories(st.st_dev);
}

// A directory read ahead for its subdirectories that its link count says
// has none is only looked at by name: its names are read when it is listed.
bool known_to_have_no_subdirectory(const DriveRoots& roots, int parent, const std::string& name, DirKey& key) {
  struct stat st;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !links_say_no_subdirectory(roots, st)) {
    return false;
  }
  key = DirKey{st.st_dev, st.st_ino};
  return true;
}

}  // namespace

Fd open_subdir(int dirfd, const std::string& host) {
  return Fd(::openat(dirfd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

bool look_at_regular_file(int dirfd, const std::string& host, struct stat& st, NotOpened& not_opened) {
  if (::fstatat(dirfd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    not_opened = NotOpened{NotOpened::kNotLookedAt, errno};
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  not_opened = NotOpened{kind_of(st), 0};
  return false;
}

Fd open_regular_file(int dirfd, const std::string& host, struct stat& st, NotOpened& not_opened) {
  auto refuse = [&](NotOpened::Why why, int error) {
    not_opened = NotOpened{why, error};
    return Fd();
  };
  if (!look_at_regular_file(dirfd, host, st, not_opened)) return Fd();
  Fd file(::openat(dirfd, host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.ok()) return refuse(NotOpened::kNotOpened, errno);
  if (::fstat(file.get(), &st) != 0) return refuse(NotOpened::kNotIdentified, errno);
  if (!S_ISREG(st.st_mode)) return refuse(kind_of(st), 0);
  return file;
}

std::string WalkedDir::host_path() const { return held_ ? held_->host_path(place_) : host_; }

void HeldDirs::hold(bool on) {
  holding_ = on;
  let_go_of_all();
  read_ahead_.clear();
  places_.clear();
  place_of_.clear();
  if (!on) return;
  size_t budget = most_held_directories();
  files_ahead_room_ = std::min(budget / 4, kMostFilesAhead);
  most_held_ = budget - files_ahead_room_;
}

std::shared_ptr<const Fd> HeldDirs::share(const WalkedDir& dir) const { return held_.at(dir.place_).fd; }

std::string HeldDirs::host_path(uint32_t place) const {
  std::vector<uint32_t> chain;
  for (uint32_t at = place; at != kNoPlace; at = places_[at].parent) chain.push_back(at);
  std::string path = places_[chain.back()].host;
  for (size_t k = chain.size() - 1; k-- > 0;) host_append(path, places_[chain[k]].host);
  return path;
}

uint32_t HeldDirs::place(uint32_t parent, const std::string& dos, const std::string& host) {
  auto [it, fresh] = place_of_.try_emplace(PlaceKey{parent, dos}, static_cast<uint32_t>(places_.size()));
  if (fresh) {
    places_.push_back(Place{parent, host});
  } else {
    places_[it->second].host = host;
  }
  return it->second;
}

std::vector<uint32_t> HeldDirs::known_places(const DosPath& p, const std::vector<std::string>& dos,
                                             size_t count) const {
  std::vector<uint32_t> known;
  auto it = place_of_.find(PlaceKey{kNoPlace, std::string(1, p.drive)});
  for (size_t i = 0; it != place_of_.end(); ++i) {
    known.push_back(it->second);
    if (i == count) break;
    it = place_of_.find(PlaceKey{it->second, dos[i]});
  }
  return known;
}

// Closed on the threads: a search of thousands of directories lets go of
// them all at its end.
void HeldDirs::let_go_of_all() {
  std::vector<std::shared_ptr<const Fd>> fds;
  fds.reserve(held_.size());
  for (auto& [at, h] : held_) fds.push_back(std::move(h.fd));
  held_.clear();
  in_slices(fds.size(), kClosesPerSlice, [&fds](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) fds[k].reset();
  });
}

void HeldDirs::let_go_when_full(size_t more) {
  if (held_.size() + more >= most_held_) {
    let_go_of_all();
    ++held_clears_;
  }
}

void HeldDirs::keep(uint32_t at, Fd fd, DosNameTable* names, WalkedDir& out) {
  let_go_when_full(0);
  held_.insert_or_assign(at, Held{std::make_shared<const Fd>(std::move(fd)), names});
  lend(at, out);
}

void HeldDirs::lend(uint32_t at, WalkedDir& out) {
  const Held& h = held_.at(at);
  out.own_ = Fd();
  out.fd_ = h.fd->get();
  out.names_ = h.names;
  out.host_.clear();
  out.held_ = this;
  out.place_ = at;
}

int HeldDirs::walk(const DosPath& p, size_t count, WalkedDir& out, bool afresh) {
  std::vector<std::string> dos = dos_keys(p, count);
  if (!holding_ || afresh || most_held_ == 0) return walk_afresh(p, dos, count, out);
  std::vector<uint32_t> known = known_places(p, dos, count);
  size_t level = known.size();
  while (level > 0 && !held_.count(known[level - 1])) --level;
  if (level == 0) {
    Fd root = roots_.open(p.drive);
    DosNameTable* t = root.ok() ? listings_.table_of(root.get()) : nullptr;
    if (!t) return reason_.failed(kDosPathNotFound, errno);
    keep(place(kNoPlace, std::string(1, p.drive), roots_.path(p.drive)), std::move(root), t, out);
  } else {
    lend(known[--level], out);
  }
  for (; level < count; ++level) {
    const std::string* host = listings_.host_name_in(out.fd(), out.names(), dos[level]);
    if (!host) return reason_.failed(kDosPathNotFound, ENOENT);
    Fd sub = open_subdir(out.fd(), *host);
    DosNameTable* t = sub.ok() ? listings_.table_of(sub.get()) : nullptr;
    if (!t) return reason_.failed(kDosPathNotFound, errno);
    keep(place(out.place_, dos[level], *host), std::move(sub), t, out);
  }
  return kDosOk;
}

int HeldDirs::walk_afresh(const DosPath& p, const std::vector<std::string>& dos, size_t count, WalkedDir& out) {
  Fd dir = roots_.open(p.drive);
  DosNameTable* t = dir.ok() ? listings_.table_of(dir.get()) : nullptr;
  if (!t) return reason_.failed(kDosPathNotFound, errno);
  out.host_ = roots_.path(p.drive);
  for (size_t level = 0; level < count; ++level) {
    const std::string* host = listings_.host_name_in(dir.get(), *t, dos[level]);
    if (!host) return reason_.failed(kDosPathNotFound, ENOENT);
    Fd sub = open_subdir(dir.get(), *host);
    t = sub.ok() ? listings_.table_of(sub.get()) : nullptr;
    if (!t) return reason_.failed(kDosPathNotFound, errno);
    host_append(out.host_, *host);
    dir = std::move(sub);
  }
  out.fd_ = dir.get();
  out.own_ = std::move(dir);
  out.names_ = t;
  out.held_ = nullptr;
  return kDosOk;
}

size_t HeldDirs::read_ahead(const char* const* dos_dirs, size_t n, Wanted wanted) {
  read_ahead_.clear();
  read_ahead_for_ = wanted;
  size_t most = most_held_ / 2;
  if (!holding_ || most == 0) return n;
  let_go_when_full(std::min(n, most));
  std::vector<ReadJob> jobs;
  size_t through = 0;
  for (size_t k = 0; k < n && jobs.size() < most; through = ++k) {
    std::optional<DosPath> p = parse_dos_path(dos_dirs[k], roots_.start_drive());
    if (!p) continue;
    size_t count = p->names.size();
    std::vector<std::string> dos = dos_keys(*p, count);
    std::vector<uint32_t> known = known_places(*p, dos, count);
    bool placed = known.size() == count + 1;
    if (placed && read_ahead_.count(known.back())) continue;
    // A drive's root (its files, on a drive of one directory), or a
    // directory held already, is read through its own descriptor, which
    // stays held; any other from its parent.
    bool own = count == 0 || (placed && held_.count(known.back()));
    size_t clears = held_clears_;
    WalkedDir reached;  // the directory itself, or its parent
    if (walk(*p, own ? count : count - 1, reached) != kDosOk || !reached.held()) continue;
    // The directories before, or their parents, were let go: read none ahead.
    if (held_clears_ != clears) {
      read_ahead_.clear();
      return n;
    }
    if (own) {
      jobs.push_back(ReadJob{reached.fd(), std::string(), reached.place_, &read_ahead_[reached.place_], k, true});
      continue;
    }
    // Each directory read ahead takes a descriptor, as each held one does.
    if (held_.size() + jobs.size() >= most_held_) break;
    const std::string* host = listings_.host_name_in(reached.fd(), reached.names(), dos.back());
    if (!host) continue;
    uint32_t at = place(reached.place_, dos.back(), *host);
    jobs.push_back(ReadJob{reached.fd(), *host, at, &read_ahead_[at], k, false});
  }
  // The last walk may have held more parents than there is room for
  // beside the directories to read.
  while (!jobs.empty() && held_.size() + jobs.size() > most_held_) {
    read_ahead_.erase(jobs.back().at);
    through = jobs.back().given;
    jobs.pop_back();
  }
  // A parent stays held while its directories are read: nothing is walked
  // meanwhile.
  read_all(roots_, listings_, jobs, wanted);
  return std::max<size_t>(through, std::min<size_t>(n, 1));
}

// The directories' names in one round, and the stats of the small ones
// with them; the stats of the large ones in a second round, shared out
// among all the threads, as a few large directories would keep as few
// threads busy.
void HeldDirs::read_all(const DriveRoots& roots, const DirListings& listings, std::vector<ReadJob>& jobs,
                        Wanted wanted) {
  // A directory with no subdirectory is never walked through: it is let go
  // once read, rather than held and let go of by the program's thread with
  // all the others when the scan ends.
  auto let_go_if_leaf = [wanted](ReadAhead& r) {
    if (r.ok && wanted == Wanted::kDirectories && !has_subdirectory(r.raw)) r.fd = Fd();
  };
  // The program's thread names what it is given; the threads name the
  // directories that have no names yet, as it would.
  auto name_if_new = [&listings, wanted](ReadAhead& r) {
    if (!r.ok || !listings.names_none(r.key)) return;
    r.names = std::make_unique<DosNameTable>();
    DirListings::present(r.raw, *r.names, nullptr, wanted);
  };
  in_slices(jobs.size(), kReadAheadsPerSlice, [&](size_t from, size_t to) {
    std::vector<char> buffer(kDirentBufferBytes);
    for (size_t k = from; k < to; ++k) {
      ReadAhead& r = *jobs[k].into;
      // A tree walk reads no directory whose link count says it has no
      // subdirectory: one reached from its parent is looked at by name,
      // before it is opened; one held (a drive's root, or a directory held
      // already) by its own descriptor.
      if (wanted == Wanted::kDirectories && !jobs[k].held &&
          known_to_have_no_subdirectory(roots, jobs[k].dirfd, jobs[k].name, r.key)) {
        r.ok = true;
        continue;
      }
      if (!jobs[k].held) r.fd = open_subdir(jobs[k].dirfd, jobs[k].name);
      int fd = jobs[k].held ? jobs[k].dirfd : r.fd.get();
      struct stat st;
      if (fd < 0 || ::fstat(fd, &st) != 0) continue;
      r.key = DirKey{st.st_dev, st.st_ino};
      if (wanted == Wanted::kDirectories && jobs[k].held && links_say_no_subdirectory(roots, st)) {
        r.ok = true;
        continue;
      }
      r.ok = gather_names(fd, !jobs[k].held, wanted, r.raw, buffer.data());
      if (r.ok && r.raw.stats.which.size() <= kStatsPerSlice) {
        r.raw.stats.take(r.raw.hosts, 0, r.raw.stats.which.size());
        let_go_if_leaf(r);
        name_if_new(r);
      }
    }
  });
  struct StatSlice {
    ReadAhead* r;
    size_t from;
  };
  std::vector<StatSlice> large;
  for (const ReadJob& j : jobs) {
    size_t stats = j.into->ok ? j.into->raw.stats.which.size() : 0;
    if (stats <= kStatsPerSlice) continue;
    for (size_t from = 0; from < stats; from += kStatsPerSlice) large.push_back(StatSlice{j.into, from});
  }
  in_slices(large.size(), 1, [&large](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      RawListing& raw = large[k].r->raw;
      raw.stats.take(raw.hosts, large[k].from, std::min(large[k].from + kStatsPerSlice, raw.stats.which.size()));
    }
  });
  for (const StatSlice& s : large) {
    if (s.from == 0) let_go_if_leaf(*s.r);
  }
}

bool HeldDirs::list_read_ahead(const DosPath& p, size_t count, Wanted wanted, std::vector<HostEntry>& entries) {
  if (read_ahead_.empty() || wanted != read_ahead_for_) return false;
  std::vector<uint32_t> known = known_places(p, dos_keys(p, count), count);
  if (known.size() != count + 1) return false;
  auto it = read_ahead_.find(known.back());
  if (it == read_ahead_.end()) return false;
  ReadAhead r = std::move(it->second);
  read_ahead_.erase(it);
  if (!r.ok) return false;
  DosNameTable& t = listings_.table_of(r.key);
  if (r.names && t.dos_of_host.empty()) t = std::move(*r.names);
  DirListings::present(r.raw, t, &entries, wanted);
  if (r.fd.ok()) {
    WalkedDir unused;
    keep(known.back(), std::move(r.fd), &t, unused);
  }
  return true;
}

}  // namespace platform
