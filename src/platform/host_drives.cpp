#include "platform/host_drives.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "platform/dos_names.h"
#include "platform/overlay_mounts.h"

namespace platform {
namespace {

// Lets a map of texts be asked with a view of one.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// An entry as getdents64 gives it.
struct linux_dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// A size of ten digits is the most the size text can hold.
constexpr uint64_t kLargestPresentedSize = 9'999'999'999ULL;
// Searches a caller abandoned are recycled beyond this many.
constexpr size_t kMaxOpenSearches = 16;
constexpr uint8_t kFilteredAttrs = kAttrHidden | kAttrSystem | kAttrDirectory;
// A listing takes one stat per entry; a large directory's are taken by
// several threads at once, each with at least this many.
constexpr size_t kStatsPerThread = 128;
constexpr size_t kMaxStatThreads = 8;
constexpr size_t kStatThreadStack = 64 * 1024;
// Directories read ahead: at least this many for each thread.
constexpr size_t kReadAheadsPerThread = 32;
// Descriptors the file services may need at once besides the directories
// held: the files of a comparison and those read again meanwhile, and a
// walk afresh.
constexpr size_t kDescriptorsBesideHeld = 8;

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
  struct rlimit limit;
  rlim_t n = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  if (n == RLIM_INFINITY) n = 1 << 20;
  rlim_t taken = open_descriptors(n) + kDescriptorsBesideHeld;
  rlim_t spare = n > taken ? n - taken : 0;
  return static_cast<size_t>(std::min<rlim_t>({n / 2, spare, 4096}));
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Directories are known by device and inode, so that every drive letter and
// path that reaches one directory sees the same names.
struct DirKey {
  dev_t device;
  ino_t inode;
  bool operator==(const DirKey&) const = default;
};

struct DirKeyHash {
  size_t operator()(const DirKey& k) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(k.inode) * 1000003u ^ static_cast<uint64_t>(k.device));
  }
};

// The names given in one directory. A name, once given, stays with its host
// name for the whole run, even after the entry is gone.
struct DirNames {
  std::unordered_map<std::string, std::string> dos_of_host;
  std::unordered_map<std::string, std::string> host_of_dos;
  // By an entry's first alias candidate: every lower number is taken.
  std::unordered_map<std::string, int> next_alias;
};

struct HostEntry {
  const std::string* dos;  // the name it is presented by
  uint8_t attr;
  uint64_t size;
};

struct Presented {
  std::string name;
  uint8_t attr;
  uint64_t size;
};

struct Search {
  std::vector<Presented> entries;
  size_t next = 0;
};

// A DOS path taken apart: its drive and the names below the root.
struct DosPath {
  char drive = 0;
  std::vector<std::string> names;
};

// Splits at backslashes, but never at the trail byte of a double-byte
// character, which may be 0x5C too.
std::vector<std::string> split_names(std::string_view s) {
  std::vector<std::string> names;
  size_t from = 0;
  for (size_t at = next_separator(s); at != std::string_view::npos; at = next_separator(s, from)) {
    names.emplace_back(s.substr(from, at - from));
    from = at + 1;
  }
  names.emplace_back(s.substr(from));
  return names;
}

// "X:\A\B", "X:" or "\A\B" (the start drive). Relative paths are refused.
std::optional<DosPath> parse_dos_path(const char* path, char start_drive) {
  std::string_view s(path);
  DosPath p;
  if (s.size() >= 2 && s[1] == ':') {
    char letter = s[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    p.drive = letter;
    s.remove_prefix(2);
  } else {
    p.drive = start_drive;
  }
  if (p.drive == 0) return std::nullopt;
  if (s.empty() || s == "\\") return p;
  if (s[0] != '\\') return std::nullopt;
  p.names = split_names(s.substr(1));
  return p;
}

bool shown(uint8_t entry_attr, uint8_t search_attr) {
  return (entry_attr & kFilteredAttrs & ~search_attr) == 0;
}

int dos_error(int err, int not_found) {
  return (err == ENOENT || err == ELOOP || err == ENOTDIR) ? not_found : kDosAccessDenied;
}

std::string canonical_host_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  return out;
}

bool root_contains(const std::string& root, const std::string& dir) {
  if (root.empty()) return false;
  if (root == "/") return !dir.empty() && dir[0] == '/';
  return dir == root || (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 && dir[root.size()] == '/');
}

// An entry's host path in a directory; in "/" itself, "/tmp", not "//tmp".
std::string host_join(const std::string& dir, const std::string& name) {
  return (dir == "/" ? std::string() : dir) + "/" + name;
}

Fd open_subdir(int dirfd, const std::string& host) {
  return Fd(::openat(dirfd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

// The entries' stats, as fstatat with no link followed gives them; false
// where it failed.
struct EntryStats {
  int dirfd;
  const std::vector<std::string>* names;
  std::vector<struct stat> stats;
  std::vector<uint8_t> ok;

  void take(size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      ok[k] = ::fstatat(dirfd, (*names)[k].c_str(), &stats[k], AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
};

// Runs take(from, to) over 0..n on threads that exist only for it, in
// slices of at least `least`, with every signal blocked so that signals
// still reach the program's own thread; a slice whose thread cannot be
// started is taken here.
template <class Take>
void in_slices(size_t n, size_t least, Take take) {
  // Asking costs a read of a system file: once is enough.
  static const size_t cpus = static_cast<size_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  size_t threads = std::min({kMaxStatThreads, cpus, n / least});
  if (threads <= 1) {
    take(size_t{0}, n);
    return;
  }
  size_t per = (n + threads - 1) / threads;
  struct Slice {
    Take* take;
    size_t from, to;
  };
  std::vector<Slice> slices(threads);
  std::vector<pthread_t> ids(threads);
  std::vector<uint8_t> started(threads, 0);
  pthread_attr_t small_stack;
  ::pthread_attr_init(&small_stack);
  ::pthread_attr_setstacksize(&small_stack, kStatThreadStack);
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  auto run = [](void* arg) -> void* {
    auto* slice = static_cast<Slice*>(arg);
    (*slice->take)(slice->from, slice->to);
    return nullptr;
  };
  for (size_t t = 1; t < threads; ++t) {
    slices[t] = Slice{&take, std::min(n, t * per), std::min(n, (t + 1) * per)};
    started[t] = ::pthread_create(&ids[t], &small_stack, run, &slices[t]) == 0;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::pthread_attr_destroy(&small_stack);
  for (size_t t = 1; t < threads; ++t) {
    if (!started[t]) take(slices[t].from, slices[t].to);
  }
  take(size_t{0}, std::min(n, per));
  for (size_t t = 1; t < threads; ++t) {
    if (started[t]) ::pthread_join(ids[t], nullptr);
  }
}

void stat_entries(EntryStats& e, bool threads) {
  size_t n = e.names->size();
  e.stats.resize(n);
  e.ok.assign(n, 0);
  auto take = [&e](size_t from, size_t to) { e.take(from, to); };
  if (threads) {
    in_slices(n, kStatsPerThread, take);
  } else {
    take(0, n);
  }
}

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<uint64_t>(st.st_size);
  id.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return id;
}

// "NAME.futago-delete-<pid>", the directory a file is set aside in, by
// which a user who finds one after a crash knows it; the name is cut, never
// inside a character, to fit a host name.
std::string aside_name(const std::string& host) {
  std::string suffix = ".futago-delete-" + std::to_string(::getpid());
  size_t keep = std::min(host.size(), static_cast<size_t>(NAME_MAX) - suffix.size());
  while (keep > 0 && keep < host.size() && (static_cast<unsigned char>(host[keep]) & 0xC0) == 0x80) --keep;
  return host.substr(0, keep) + suffix;
}

// The same file, not written to since.
bool same_contents(const FileIdentity& now, const FileIdentity& then) {
  return now.device == then.device && now.inode == then.inode && now.size == then.size && now.mtime_ns == then.mtime_ns;
}

void fill(FindData& out, const Presented& e) {
  out.attr = e.attr;
  out.size = e.size;
  std::memset(out.name, 0, sizeof out.name);
  std::memcpy(out.name, e.name.data(), std::min(e.name.size(), sizeof out.name - 1));
}

// What a listing must look at: a search for directories alone or files
// alone need not stat what the directory already says is the other kind.
enum class Wanted { kAll, kDirectories, kFiles };

Wanted wanted_by(uint8_t search_attr) {
  if (search_attr & kAttrOnlyDirectories) return Wanted::kDirectories;
  return (search_attr & kAttrDirectory) ? Wanted::kAll : Wanted::kFiles;
}

// A walk of the tree needs only to know the directories, which the
// directory itself tells where it can: their attributes are not asked; a
// search for files passes over what the directory says is one.
bool looked_at(Wanted wanted, unsigned char type) {
  if (wanted == Wanted::kDirectories) return type == DT_UNKNOWN;
  return wanted == Wanted::kAll || type != DT_DIR;
}

constexpr size_t kDirentBufferBytes = 64 * 1024;

// One directory as read: its names in byte order with their types, and the
// stats of those a listing must look at.
struct RawListing {
  std::vector<std::string> hosts, sorted_hosts, looked;
  std::vector<unsigned char> types, sorted_types;
  std::vector<size_t> order;
  EntryStats stats{-1, nullptr, {}, {}};
};

// The directory's entries from its start, read straight from its
// descriptor: no stream of its own to open and close for each listing.
bool read_names(int dirfd, RawListing& r, char* buffer) {
  r.hosts.clear();
  r.types.clear();
  if (::lseek(dirfd, 0, SEEK_SET) != 0) return false;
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
  x.order.resize(hosts.size());
  std::iota(x.order.begin(), x.order.end(), size_t{0});
  // std::string compares as unsigned bytes, and no two names are equal.
  std::sort(x.order.begin(), x.order.end(), [&](size_t a, size_t b) { return hosts[a] < hosts[b]; });
  x.sorted_hosts.clear();
  x.sorted_types.clear();
  for (size_t k : x.order) {
    x.sorted_hosts.push_back(std::move(hosts[k]));
    x.sorted_types.push_back(x.types[k]);
  }
  hosts.swap(x.sorted_hosts);
  x.types.swap(x.sorted_types);
}

// Reads a directory in name order and stats what the listing must look at,
// on threads of their own for a large one when `threads`.
bool gather(int dirfd, Wanted wanted, RawListing& r, char* buffer, bool threads) {
  if (!read_names(dirfd, r, buffer)) return false;
  sort_by_name(r);
  r.looked.clear();
  if (wanted != Wanted::kAll) {
    for (size_t k = 0; k < r.hosts.size(); ++k) {
      if (looked_at(wanted, r.types[k])) r.looked.push_back(r.hosts[k]);
    }
  }
  r.stats.dirfd = dirfd;
  r.stats.names = wanted != Wanted::kAll ? &r.looked : &r.hosts;
  stat_entries(r.stats, threads);
  return true;
}

}  // namespace

struct HostDrives::State {
  std::map<char, std::string> roots;  // canonical; empty: no disk
  // Each root as it was when mapped: a root that is now another directory,
  // or a link, is a drive that cannot be read.
  std::map<char, DirKey> root_keys;
  // The overlays that bear on the drives, from the mount table as it was at
  // the start of the search (or at the open, outside a search).
  OverlayLayers layers;
  char start_drive = 0;
  std::vector<std::string> start_below;  // host names from the root down to the current directory
  std::unordered_map<DirKey, DirNames, DirKeyHash> names;
  std::map<int, Search> searches;  // by number, so the oldest comes first
  int next_search = 0;
  // By handle: the host fd (-1 when free) and the file as it was opened.
  // Reads are positioned: a seek costs no call to the host.
  struct OpenFile {
    int fd;
    struct stat st;
    uint64_t layered = 0;
    uint64_t unplaced = 0;
    uint64_t position = 0;
  };
  std::vector<OpenFile> handles;
  // A directory walked to for an open: kept by its DOS path while a search
  // holds directories, so that opening its files one after the other costs
  // no walk each; otherwise walked to afresh every time.
  struct WalkedDir {
    Fd fd;
    DirNames* names;
    std::string host;  // its host path
  };
  // What one listing reads and sorts, kept from listing to listing so that
  // its room is not asked for again each time.
  RawListing scratch;
  // Directories of a search read ahead, all at once on threads of their
  // own, by the key they are held by: taken by their first listing.
  struct ReadAhead {
    Fd fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::string host;  // its host path
    RawListing raw;
    bool ok = false;
  };
  std::unordered_map<std::string, ReadAhead, TextHash, std::equal_to<>> read_ahead;
  Wanted read_ahead_for = Wanted::kAll;
  bool holding = false;
  // By the drive letter and the upper-cased names down to the directory.
  std::unordered_map<std::string, WalkedDir, TextHash, std::equal_to<>> held;
  size_t most_held = 0;  // set whenever holding begins
  size_t held_clears = 0;
  // Files set aside for deletion, by number: their directory, the name they
  // had (and have in their own directory), that directory's name and the
  // directory itself.
  struct Aside {
    Fd parent;
    std::string host;
    std::string dir_name;
    Fd dir;
  };
  std::map<int, Aside> asides;
  int next_aside = 0;
  // The signal mask from before the first file was set aside.
  sigset_t mask_before_asides;
  // Why the last open or read that failed did.
  std::string reason;

  // Keeps the host's reason for a failure and gives the DOS error.
  int failed(int dos, int err) {
    reason = std::strerror(err);
    return dos;
  }
  int failed(int dos, const char* why) {
    reason = why;
    return dos;
  }

  Fd open_root(char drive) const {
    auto it = roots.find(drive);
    if (it == roots.end() || it->second.empty()) return Fd();
    Fd root(::open(it->second.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!root.ok() || ::fstat(root.get(), &st) != 0 || !(DirKey{st.st_dev, st.st_ino} == root_keys.at(drive))) {
      return Fd();
    }
    return root;
  }

  // Sets the file aside: a directory made for it beside it, which must be
  // the one made (its owner this process's, open to no one else), and the
  // file moved into it, never over an entry.
  int move_aside(Aside& a, FileIdentity& moved_identity) {
    if (::mkdirat(a.parent.get(), a.dir_name.c_str(), 0700) != 0) return failed(dos_error(errno, kDosFileNotFound), errno);
    a.dir = Fd(::openat(a.parent.get(), a.dir_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat dir;
    struct stat entry;
    if (!a.dir.ok() || ::fstat(a.dir.get(), &dir) != 0 || dir.st_uid != ::geteuid() || (dir.st_mode & 07777) != 0700 ||
        ::fstatat(a.parent.get(), a.dir_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        entry.st_dev != dir.st_dev || entry.st_ino != dir.st_ino) {
      if (a.dir.ok()) remove_aside_dir(a);
      return failed(kDosAccessDenied, "its own directory was not the one made");
    }
    // Whatever holds the name at this instant is what moves.
    if (::renameat2(a.parent.get(), a.host.c_str(), a.dir.get(), a.host.c_str(), RENAME_NOREPLACE) != 0) {
      int error = errno;
      remove_aside_dir(a);
      return failed(dos_error(error, kDosFileNotFound), error);
    }
    struct stat moved;
    moved_identity = ::fstatat(a.dir.get(), a.host.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 ? identity_of(moved)
                                                                                             : FileIdentity{};
    return kDosOk;
  }

  // The directory goes when it is still the one made and empty.
  static void remove_aside_dir(const Aside& a) {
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
  void hold_ending_signals() {
    if (!asides.empty()) return;
    sigset_t ending;
    ::sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &mask_before_asides);
  }

  void release_ending_signals() {
    if (asides.empty()) ::pthread_sigmask(SIG_SETMASK, &mask_before_asides, nullptr);
  }

  DirNames* names_of(int dirfd) {
    struct stat st;
    if (::fstat(dirfd, &st) != 0) return nullptr;
    return &names[DirKey{st.st_dev, st.st_ino}];
  }

  static std::string free_alias(DirNames& t, const std::string& host) {
    std::string first = dos_alias(host, 1);
    int& n = t.next_alias.emplace(first, 1).first->second;
    for (;; ++n) {
      std::string alias = n == 1 ? first : dos_alias(host, n);
      if (!t.host_of_dos.count(alias)) {
        ++n;
        return alias;
      }
    }
  }

  static const std::string& assign(DirNames& t, const std::string& host) {
    if (auto it = t.dos_of_host.find(host); it != t.dos_of_host.end()) return it->second;
    std::string name = plain_dos_name(host);
    if (name.empty() || t.host_of_dos.count(name)) name = free_alias(t, host);
    t.host_of_dos.emplace(name, host);
    return t.dos_of_host.emplace(host, name).first->second;
  }

  // Reads the directory in name order, names every entry that is
  // presented and, when out is given, keeps them there. False when the
  // directory cannot be read. With only_dirs, an entry the directory itself
  // says is no directory is not looked at: a regular file is named all the
  // same, so that names come out as a full listing gives them.
  bool list(int dirfd, DirNames& t, std::vector<HostEntry>* out, Wanted wanted = Wanted::kAll) {
    alignas(8) static char buffer[kDirentBufferBytes];
    if (!gather(dirfd, wanted, scratch, buffer, true)) return false;
    present(scratch, t, out, wanted);
    return true;
  }

  // Names the entries read, in their order, and keeps those presented.
  void present(const RawListing& x, DirNames& t, std::vector<HostEntry>* out, Wanted wanted) {
    const std::vector<std::string>& hosts = x.hosts;
    const std::vector<unsigned char>& types = x.types;
    const EntryStats& e = x.stats;
    bool only_dirs = wanted == Wanted::kDirectories;
    if (out) out->reserve(hosts.size());
    size_t next_stat = 0;
    for (size_t k = 0; k < hosts.size(); ++k) {
      if (!looked_at(wanted, types[k])) {
        if (types[k] != DT_REG && types[k] != DT_DIR) continue;
        const std::string& dos = assign(t, hosts[k]);
        if (types[k] == DT_DIR && out && only_dirs) {
          uint8_t attr = kAttrDirectory | (hosts[k][0] == '.' ? kAttrHidden : 0);
          out->push_back(HostEntry{&dos, attr, 0});
        }
        continue;
      }
      size_t s = next_stat++;
      if (!e.ok[s]) continue;
      const struct stat& st = e.stats[s];
      HostEntry entry{nullptr, 0, 0};
      if (S_ISDIR(st.st_mode)) {
        entry.attr = kAttrDirectory;
      } else if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kLargestPresentedSize) {
        entry.size = static_cast<uint64_t>(st.st_size);
      } else {
        continue;
      }
      if (hosts[k][0] == '.') entry.attr |= kAttrHidden;
      if (!(st.st_mode & S_IWUSR)) entry.attr |= kAttrReadOnly;
      entry.dos = &assign(t, hosts[k]);
      if (out && (!only_dirs || S_ISDIR(st.st_mode))) out->push_back(entry);
    }
  }

  // The host name behind a presented name; the directory is listed afresh
  // only when the name is not known yet. ".", ".." and empty names are never
  // given, so they lead nowhere.
  const std::string* host_name_in(int dirfd, DirNames& t, const std::string& key) {
    auto it = t.host_of_dos.find(key);
    if (it == t.host_of_dos.end()) {
      list(dirfd, t, nullptr);
      it = t.host_of_dos.find(key);
      if (it == t.host_of_dos.end()) return nullptr;
    }
    return &it->second;
  }

  // The directory holding the entry a path names, and the entry's name as
  // the path gives it.
  int parent_of(const char* path, std::string& name, WalkedDir& walked, WalkedDir*& out) {
    std::optional<DosPath> p = parse_dos_path(path, start_drive);
    if (!p) return kDosPathNotFound;
    if (p->names.empty()) return kDosFileNotFound;
    name = p->names.back();
    return walk(*p, p->names.size() - 1, walked, out);
  }

  // The key a directory is held by: its drive letter and its upper-cased
  // names down to it.
  static std::string held_key(const DosPath& p, size_t count) {
    std::string key(1, p.drive);
    for (size_t i = 0; i < count; ++i) {
      key += '\\';
      key += canonical_dos_name(p.names[i]);
    }
    return key;
  }

  // Reads the directories ahead, all at once, each from its parent: only
  // while directories are held, and as many as may be held with their
  // parents. A directory that cannot be read ahead is listed as usual.
  void read_ahead_of(const char* const* dos_dirs, size_t n, Wanted wanted) {
    read_ahead.clear();
    read_ahead_for = wanted;
    size_t most = most_held / 2;
    if (!holding || most == 0) return;
    if (held.size() + std::min(n, most) >= most_held) {
      held.clear();
      ++held_clears;
    }
    struct Job {
      int parent;
      std::string name;
      ReadAhead* into;
    };
    std::vector<Job> jobs;
    for (size_t k = 0; k < n && jobs.size() < most; ++k) {
      std::optional<DosPath> p = parse_dos_path(dos_dirs[k], start_drive);
      if (!p || p->names.empty()) continue;
      std::string key = held_key(*p, p->names.size());
      if (held.count(key) || read_ahead.count(key)) continue;
      WalkedDir walked;
      WalkedDir* parent;
      size_t clears = held_clears;
      if (walk(*p, p->names.size() - 1, walked, parent) != kDosOk || parent == &walked) continue;
      // The parents of the directories before were let go: read none ahead.
      if (held_clears != clears) {
        read_ahead.clear();
        return;
      }
      // Each directory read ahead takes a descriptor, as each held one does.
      if (held.size() + jobs.size() >= most_held) break;
      const std::string* host = host_name_in(parent->fd.get(), *parent->names, canonical_dos_name(p->names.back()));
      if (!host) continue;
      ReadAhead& r = read_ahead[key];
      r.host = host_join(parent->host, *host);
      jobs.push_back(Job{parent->fd.get(), *host, &r});
    }
    // The last walk may have held more parents than there is room for
    // beside the directories to read.
    while (!jobs.empty() && held.size() + jobs.size() > most_held) {
      for (auto it = read_ahead.begin(); it != read_ahead.end(); ++it) {
        if (&it->second == jobs.back().into) {
          read_ahead.erase(it);
          break;
        }
      }
      jobs.pop_back();
    }
    // A parent stays held while its directories are read: nothing is walked
    // meanwhile.
    in_slices(jobs.size(), kReadAheadsPerThread, [&jobs, wanted](size_t from, size_t to) {
      std::vector<char> buffer(kDirentBufferBytes);
      for (size_t k = from; k < to; ++k) {
        ReadAhead& r = *jobs[k].into;
        r.fd = open_subdir(jobs[k].parent, jobs[k].name);
        struct stat st;
        if (!r.fd.ok() || ::fstat(r.fd.get(), &st) != 0) continue;
        r.device = st.st_dev;
        r.inode = st.st_ino;
        r.ok = gather(r.fd.get(), wanted, r.raw, buffer.data(), false);
      }
    });
  }

  // The entries of the directory the first `count` names of the path name,
  // from what was read ahead of it for this kind of listing; false when
  // nothing was.
  bool list_read_ahead(const DosPath& p, size_t count, Wanted wanted, std::vector<HostEntry>& entries) {
    if (read_ahead.empty() || wanted != read_ahead_for) return false;
    auto it = read_ahead.find(held_key(p, count));
    if (it == read_ahead.end()) return false;
    ReadAhead r = std::move(it->second);
    read_ahead.erase(it);
    if (!r.ok) return false;
    DirNames& t = names[DirKey{r.device, r.inode}];
    present(r.raw, t, &entries, wanted);
    WalkedDir unused;
    keep(true, held_key(p, count), WalkedDir{std::move(r.fd), &t, std::move(r.host)}, unused);
    return true;
  }

  // The directory named by the first `count` names of the path, walked one
  // level at a time, never through a symbolic link. While directories are
  // held (and the walk is not to be afresh), it starts from the deepest
  // level held and every level it reaches is held too; otherwise the
  // directory ends in `walked`.
  int walk(const DosPath& p, size_t count, WalkedDir& walked, WalkedDir*& out, bool afresh = false) {
    bool hold = holding && !afresh && most_held > 0;
    // The key of level k is the first ends[k] bytes of one text.
    std::string key;
    std::vector<size_t> ends;
    auto key_of = [&](size_t k) { return hold ? std::string_view(key).substr(0, ends[k]) : std::string_view(); };
    WalkedDir* at = nullptr;
    size_t level = 0;
    if (hold) {
      key.assign(1, p.drive);
      ends.push_back(1);
      for (size_t i = 0; i < count; ++i) {
        key += '\\';
        key += canonical_dos_name(p.names[i]);
        ends.push_back(key.size());
      }
      for (size_t k = count + 1; k-- > 0 && !at;) {
        auto it = held.find(key_of(k));
        if (it != held.end()) {
          at = &it->second;
          level = k;
        }
      }
    }
    if (!at) {
      Fd root = open_root(p.drive);
      DirNames* t = root.ok() ? names_of(root.get()) : nullptr;
      if (!t) return failed(kDosPathNotFound, errno);
      at = keep(hold, key_of(0), WalkedDir{std::move(root), t, roots.at(p.drive)}, walked);
    }
    for (; level < count; ++level) {
      const std::string* host = host_name_in(at->fd.get(), *at->names, canonical_dos_name(p.names[level]));
      if (!host) return failed(kDosPathNotFound, ENOENT);
      Fd sub = open_subdir(at->fd.get(), *host);
      DirNames* t = sub.ok() ? names_of(sub.get()) : nullptr;
      if (!t) return failed(kDosPathNotFound, errno);
      std::string below = host_join(at->host, *host);
      at = keep(hold, key_of(level + 1), WalkedDir{std::move(sub), t, std::move(below)}, walked);
    }
    out = at;
    return kDosOk;
  }

  WalkedDir* keep(bool hold, std::string_view key, WalkedDir dir, WalkedDir& walked) {
    if (!hold) {
      walked = std::move(dir);
      return &walked;
    }
    if (held.size() >= most_held) {
      held.clear();
      ++held_clears;
    }
    return &held.insert_or_assign(std::string(key), std::move(dir)).first->second;
  }

  // The entry a path names, for a change to it: its directory, its host name
  // and its stat, taken afresh (no held directory is trusted).
  int changed_entry(const char* path, Fd& parent, std::string& host, struct stat& st) {
    if (int rc = resolve_entry(path, parent, host)) return rc;
    if (::fstatat(parent.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return dos_error(errno, kDosFileNotFound);
    return kDosOk;
  }

  // The directory holding the named entry and the entry's host name.
  int resolve_entry(const char* path, Fd& parent, std::string& host) {
    std::optional<DosPath> p = parse_dos_path(path, start_drive);
    if (!p) return kDosPathNotFound;
    if (p->names.empty()) return kDosFileNotFound;
    WalkedDir walked;
    WalkedDir* dir;
    if (int rc = walk(*p, p->names.size() - 1, walked, dir, true)) return rc;
    const std::string* found = host_name_in(dir->fd.get(), *dir->names, canonical_dos_name(p->names.back()));
    if (!found) return kDosFileNotFound;
    host = *found;
    parent = std::move(dir->fd);
    return kDosOk;
  }

  int add_handle(int fd, const struct stat& st, uint64_t layered, uint64_t unplaced) {
    for (size_t h = 0; h < handles.size(); ++h) {
      if (handles[h].fd < 0) {
        handles[h] = OpenFile{fd, st, layered, unplaced};
        return static_cast<int>(h);
      }
    }
    handles.push_back(OpenFile{fd, st, layered, unplaced});
    return static_cast<int>(handles.size() - 1);
  }

  OpenFile* open_file(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= handles.size() || handles[handle].fd < 0) return nullptr;
    return &handles[handle];
  }

  int fd_of(int handle) {
    const OpenFile* f = open_file(handle);
    return f ? f->fd : -1;
  }

  int start_search(Search s) {
    while (searches.size() >= kMaxOpenSearches) searches.erase(searches.begin());
    int id = next_search;
    next_search = next_search == INT32_MAX ? 0 : next_search + 1;
    searches.emplace(id, std::move(s));
    return id;
  }

  // The DOS name the current directory's component has in its parent.
  const std::string* dos_name_in(int dirfd, const std::string& host) {
    DirNames* t = names_of(dirfd);
    if (!t) return nullptr;
    auto it = t->dos_of_host.find(host);
    if (it == t->dos_of_host.end()) {
      list(dirfd, *t, nullptr);
      it = t->dos_of_host.find(host);
      if (it == t->dos_of_host.end()) return nullptr;
    }
    return &it->second;
  }
};

HostDrives::HostDrives(std::map<char, std::string> roots, std::string current_dir)
    : state_(std::make_unique<State>()) {
  for (const auto& [letter, dir] : roots) {
    char l = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (l < 'A' || l > 'Z') continue;
    std::string root = canonical_host_path(dir);
    struct stat st;
    if (root.empty() || ::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) root.clear();
    state_->roots[l] = root;
    state_->root_keys[l] = root.empty() ? DirKey{} : DirKey{st.st_dev, st.st_ino};
  }
  std::string current = canonical_host_path(current_dir);
  size_t deepest = 0;
  for (const auto& [letter, root] : state_->roots) {
    if (root_contains(root, current) && (state_->start_drive == 0 || root.size() > deepest)) {
      state_->start_drive = letter;
      deepest = root.size();
    }
  }
  if (state_->start_drive == 0) return;
  std::string below = current.substr(deepest);
  size_t i = 0;
  while (i < below.size()) {
    size_t slash = below.find('/', i);
    if (slash == std::string::npos) slash = below.size();
    if (slash > i) state_->start_below.push_back(below.substr(i, slash - i));
    i = slash + 1;
  }
}

HostDrives::~HostDrives() {
  if (!state_->asides.empty()) {
    state_->asides.clear();
    state_->release_ending_signals();
  }
  for (const State::OpenFile& f : state_->handles) {
    if (f.fd >= 0) ::close(f.fd);
  }
}

bool HostDrives::has_start_drive() const { return state_->start_drive != 0; }

int HostDrives::find_first(const char* pattern, uint8_t attr, FindData& out) {
  out.search = -1;
  state_->reason.clear();
  std::optional<DosPath> p = parse_dos_path(pattern, state_->start_drive);
  if (!p || p->names.empty() || p->names.back() != "*.*") return kDosPathNotFound;
  Wanted wanted = wanted_by(attr);
  std::vector<HostEntry> entries;
  if (wanted == Wanted::kAll || !state_->list_read_ahead(*p, p->names.size() - 1, wanted, entries)) {
    State::WalkedDir walked;
    State::WalkedDir* dir;
    if (int rc = state_->walk(*p, p->names.size() - 1, walked, dir)) return rc;
    if (!state_->list(dir->fd.get(), *dir->names, &entries, wanted)) return state_->failed(kDosNoMoreFiles, errno);
  }
  Search s;
  if (p->names.size() > 1 && (attr & kAttrDirectory)) {
    s.entries.push_back({".", kAttrDirectory, 0});
    s.entries.push_back({"..", kAttrDirectory, 0});
  }
  for (const HostEntry& e : entries) {
    if (shown(e.attr, attr)) s.entries.push_back({*e.dos, e.attr, e.size});
  }
  if (s.entries.empty()) return kDosNoMoreFiles;
  fill(out, s.entries[0]);
  s.next = 1;
  if (s.entries.size() > 1) out.search = state_->start_search(std::move(s));
  return kDosOk;
}

int HostDrives::find_next(FindData& data) {
  auto it = state_->searches.find(data.search);
  if (it == state_->searches.end()) return kDosNoMoreFiles;
  Search& s = it->second;
  fill(data, s.entries[s.next++]);
  if (s.next == s.entries.size()) state_->searches.erase(it);
  return kDosOk;
}

int HostDrives::open_read(const char* path, int& handle) {
  State& s = *state_;
  s.reason.clear();
  if (!s.holding) s.layers.refresh(s.roots);
  std::string name;
  State::WalkedDir walked;
  State::WalkedDir* parent;
  if (int rc = s.parent_of(path, name, walked, parent)) {
    if (s.reason.empty()) s.reason = std::strerror(ENOENT);
    return rc;
  }
  int dirfd = parent->fd.get();
  const std::string* host = s.host_name_in(dirfd, *parent->names, canonical_dos_name(name));
  if (!host) return s.failed(kDosFileNotFound, ENOENT);
  // Look before opening: even a non-blocking open of a FIFO or a device has
  // effects (a waiting writer goes on), and only a regular file may open.
  struct stat before;
  if (::fstatat(dirfd, host->c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
    return s.failed(dos_error(errno, kDosFileNotFound), errno);
  }
  const char* not_regular = "Not a regular file";
  if (S_ISDIR(before.st_mode)) return s.failed(kDosAccessDenied, EISDIR);
  if (!S_ISREG(before.st_mode)) return s.failed(kDosFileNotFound, not_regular);
  // Non-blocking all the same, for an entry swapped meanwhile; it has no
  // effect on the reads of the regular file handed out.
  Fd file(::openat(dirfd, host->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.ok()) return s.failed(dos_error(errno, kDosFileNotFound), errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return s.failed(kDosAccessDenied, errno);
  if (S_ISDIR(st.st_mode)) return s.failed(kDosAccessDenied, EISDIR);
  if (!S_ISREG(st.st_mode)) return s.failed(kDosFileNotFound, not_regular);
  uint64_t layered = 0;
  uint64_t unplaced = 0;
  if (!s.layers.empty()) {
    std::string path = host_join(parent->host, *host);
    layered = s.layers.layered_path(path);
    unplaced = s.layers.unplaced_path(path);
  }
  handle = s.add_handle(file.release(), st, layered, unplaced);
  return kDosOk;
}

long HostDrives::read(int handle, void* buffer, size_t n) {
  state_->reason.clear();
  State::OpenFile* f = state_->open_file(handle);
  if (!f) return state_->failed(-1, EBADF);
  char* p = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < n) {
    ssize_t r = ::pread(f->fd, p + total, n - total, static_cast<off_t>(f->position));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return state_->failed(-1, errno);
    if (r == 0) break;
    total += static_cast<size_t>(r);
    f->position += static_cast<uint64_t>(r);
  }
  return static_cast<long>(total);
}

const char* HostDrives::failure_reason() const { return state_->reason.c_str(); }

int HostDrives::seek(int handle, uint64_t offset) {
  State::OpenFile* f = state_->open_file(handle);
  if (!f) return kDosInvalidHandle;
  f->position = offset;
  return kDosOk;
}

void HostDrives::close(int handle) {
  int fd = state_->fd_of(handle);
  if (fd < 0) return;
  ::close(fd);
  state_->handles[handle].fd = -1;
}

// The file as it was opened.
int HostDrives::identify(int handle, FileIdentity& out) {
  const State::OpenFile* f = state_->open_file(handle);
  if (!f) return kDosInvalidHandle;
  out = identity_of(f->st);
  out.layered = f->layered;
  out.unplaced = f->unplaced;
  return kDosOk;
}

int HostDrives::identify_path(const char* path, FileIdentity& out) {
  Fd parent;
  std::string host;
  struct stat st;
  if (int rc = state_->changed_entry(path, parent, host, st)) return rc;
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (!S_ISREG(st.st_mode)) return kDosFileNotFound;
  out = identity_of(st);
  return kDosOk;
}

int HostDrives::set_aside(const char* path, AsideFile& out) {
  state_->reason.clear();
  Fd parent;
  std::string host;
  struct stat st;
  if (int rc = state_->changed_entry(path, parent, host, st)) return rc;
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (!S_ISREG(st.st_mode)) return kDosFileNotFound;
  State::Aside a{std::move(parent), host, aside_name(host), Fd()};
  state_->hold_ending_signals();
  if (int rc = state_->move_aside(a, out.identity)) {
    state_->release_ending_signals();
    return rc;
  }
  std::string shown = utf8_to_cp932_shown(a.dir_name) + "\\" + utf8_to_cp932_shown(a.host);
  std::memset(out.name, 0, sizeof out.name);
  std::memcpy(out.name, shown.data(), std::min(shown.size(), sizeof out.name - 1));
  out.id = state_->next_aside++;
  state_->asides.emplace(out.id, std::move(a));
  return kDosOk;
}

// Unlinking asks nothing of the file's own permissions: a read-only file
// goes as it is, and one that does not go keeps them. No one else can put a
// file where it is: what is there is the file set aside, unless that was
// written to meanwhile, which the last look sees.
int HostDrives::delete_aside(const AsideFile& file) {
  State& s = *state_;
  s.reason.clear();
  auto it = s.asides.find(file.id);
  if (it == s.asides.end()) return kDosInvalidHandle;
  State::Aside& a = it->second;
  struct stat now;
  if (::fstatat(a.dir.get(), a.host.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return s.failed(dos_error(errno, kDosFileNotFound), errno);
  }
  if (!same_contents(identity_of(now), file.identity)) return kDosAccessDenied;
  if (::unlinkat(a.dir.get(), a.host.c_str(), 0) != 0) return s.failed(dos_error(errno, kDosFileNotFound), errno);
  state_->remove_aside_dir(a);
  state_->asides.erase(it);
  state_->release_ending_signals();
  return kDosOk;
}

int HostDrives::put_back(const AsideFile& file) {
  state_->reason.clear();
  auto it = state_->asides.find(file.id);
  if (it == state_->asides.end()) return kDosInvalidHandle;
  State::Aside& a = it->second;
  int rc = kDosOk;
  if (::renameat2(a.dir.get(), a.host.c_str(), a.parent.get(), a.host.c_str(), RENAME_NOREPLACE) != 0) {
    rc = state_->failed(dos_error(errno, kDosFileNotFound), errno);
  } else {
    state_->remove_aside_dir(a);
  }
  state_->asides.erase(it);
  state_->release_ending_signals();
  return rc;
}

void HostDrives::hold_directories(bool on) {
  if (on) state_->layers.refresh(state_->roots);
  state_->holding = on;
  state_->held.clear();
  state_->read_ahead.clear();
  if (on) state_->most_held = most_held_directories();
}

void HostDrives::read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) {
  state_->read_ahead_of(dos_dirs, n, wanted_by(attr));
}

int HostDrives::get_current_dir(char* buffer, size_t size) {
  if (state_->start_drive == 0) return kDosPathNotFound;
  std::string text = std::string(1, state_->start_drive) + ":\\";
  Fd dir = state_->open_root(state_->start_drive);
  for (size_t i = 0; i < state_->start_below.size(); ++i) {
    if (!dir.ok()) return kDosPathNotFound;
    const std::string& host = state_->start_below[i];
    const std::string* name = state_->dos_name_in(dir.get(), host);
    if (!name) return kDosPathNotFound;
    text += (i > 0 ? "\\" : "") + *name;
    dir = open_subdir(dir.get(), host);
  }
  if (!dir.ok()) return kDosPathNotFound;
  if (text.size() + 1 > size) return kDosPathNotFound;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return kDosOk;
}

bool HostDrives::host_names(const char* dos_dir, std::string& host_dir,
                            std::unordered_map<std::string, std::string>& names) {
  std::optional<DosPath> p = parse_dos_path(dos_dir, state_->start_drive);
  State::WalkedDir walked;
  State::WalkedDir* dir;
  if (!p || state_->walk(*p, p->names.size(), walked, dir) != kDosOk) return false;
  host_dir = dir->host;
  names = dir->names->host_of_dos;
  return true;
}

std::string HostDrives::host_path(const char* dos_path) {
  std::optional<DosPath> p = parse_dos_path(dos_path, state_->start_drive);
  if (!p) return {};
  if (p->names.empty()) return state_->open_root(p->drive).ok() ? state_->roots.at(p->drive) : std::string();
  std::string name;
  State::WalkedDir walked;
  State::WalkedDir* parent;
  if (state_->parent_of(dos_path, name, walked, parent) != kDosOk) return {};
  const std::string* host = state_->host_name_in(parent->fd.get(), *parent->names, canonical_dos_name(name));
  if (!host) return {};
  return host_join(parent->host, *host);
}

}  // namespace platform
