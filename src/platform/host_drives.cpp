/*
 * Answers DOS file calls from Linux directories by turning a DOS path into a directory descriptor
 * and a host name, then working relative to that descriptor. Opens for reading go through
 * entry_of, which may borrow a held directory until the next walk; changes go through
 * changed_entry, which walks afresh and owns its descriptor. hold_directories(true) has to come
 * before reading or opening ahead: it fixes the overlay layers and the room that open_ahead fills,
 * and open_read then takes from it. A search is a snapshot, made whole by find_first and handed
 * out by find_next.
 */
#include "platform/host_drives.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/aside_files.h"
#include "platform/dir_listing.h"
#include "platform/dos_names.h"
#include "platform/dos_paths.h"
#include "platform/drive_roots.h"
#include "platform/failure_reason.h"
#include "platform/file_handles.h"
#include "platform/files_ahead.h"
#include "platform/held_dirs.h"
#include "platform/host_identity.h"
#include "platform/host_paths.h"
#include "platform/overlay_mounts.h"

namespace platform {
namespace {

// Searches a caller abandoned are recycled beyond this many.
constexpr size_t kMaxOpenSearches = 16;
// An entry with one of these bits is listed only when the search asks for that bit; other bits
// never hide an entry.
constexpr uint8_t kFilteredAttrs = kAttrHidden | kAttrSystem | kAttrDirectory;

struct Presented {
  std::string name;
  uint8_t attr;
  uint64_t size;
};

// A search is stored only while entries remain, so next is below entries.size() whenever find_next
// looks one up.
struct Search {
  std::vector<Presented> entries;
  size_t next = 0;
};

// A hidden directory searched for with kAttrDirectory alone leaves kAttrHidden set and is left
// out; asked for with both bits, nothing is left and it is shown.
bool shown(uint8_t entry_attr, uint8_t search_attr) {
  return (entry_attr & kFilteredAttrs & ~search_attr) == 0;
}

// Leaves out.search alone, which find_next relies on to keep its number. Clearing the name first
// and copying at most one byte less than it holds keeps it NUL-terminated.
void fill(FindData& out, const Presented& e) {
  out.attr = e.attr;
  out.size = e.size;
  std::memset(out.name, 0, sizeof out.name);
  std::memcpy(out.name, e.name.data(), std::min(e.name.size(), sizeof out.name - 1));
}

}  // namespace

struct HostDrives::State {
  State(const std::map<char, std::string>& drive_roots, const std::string& current_dir)
      : roots(drive_roots, current_dir) {}

  DriveRoots roots;
  // The overlays that bear on the drives, from the mount table as it was at
  // the start of the search (or at the open, outside a search).
  OverlayLayers layers;
  DirListings listings;
  FailureReason reason;
  // Keeps references to the three members before it, so it must stay declared after them: members
  // are built in that order and destroyed in reverse.
  HeldDirs dirs{roots, listings, reason};
  FileHandles handles;
  FilesAhead ahead;
  AsideFiles asides;
  std::map<int, Search> searches;  // by number, so the oldest comes first
  int next_search = 0;

  // The directory holding the entry a path names, and the entry's name as
  // the path gives it.
  int parent_of(const char* path, std::string& name, WalkedDir& out) {
    std::optional<DosPath> p = parse_dos_path(path, roots.start_drive());
    if (!p) return kDosPathNotFound;
    if (p->names.empty()) return kDosFileNotFound;
    name = p->names.back();
    return dirs.walk(*p, p->names.size() - 1, out);
  }

  // The entry a path names, as a read reaches it: its directory (held
  // while directories are), its host name there, and where overlays bear
  // on it. The call's reason starts afresh.
  struct Entry {
    WalkedDir parent;
    const std::string* host = nullptr;
    uint64_t layered = 0;
    uint64_t unplaced = 0;
  };
  int entry_of(const char* path, Entry& e) {
    reason.clear();
    // Outside a search the mount table is looked at for each entry; during one, the layers taken
    // by hold_directories stay in use.
    if (!dirs.holding()) layers.refresh(roots.paths());
    std::string name;
    if (int rc = parent_of(path, name, e.parent)) {
      // A reason the walk gave is kept. ENOENT fills in only where there is none, as for a path
      // that does not parse.
      if (reason.text.empty()) reason.failed(0, ENOENT);
      return rc;
    }
    e.host = listings.host_name_in(e.parent.fd(), e.parent.names(), canonical_dos_name(name));
    if (!e.host) return reason.failed(kDosFileNotFound, ENOENT);
    // Making the host path is put off until some overlay needs it, since a held directory's path
    // is built on request.
    if (!layers.empty()) {
      std::string host_path = host_join(e.parent.host_path(), *e.host);
      e.layered = layers.layered_path(host_path);
      e.unplaced = layers.unplaced_path(host_path);
    }
    return kDosOk;
  }

  // Why a file was not opened or is no regular file, as a DOS error with
  // the host's reason.
  int refused(const NotOpened& n) {
    switch (n.why) {
      case NotOpened::kNotLookedAt:
      case NotOpened::kNotOpened:
        return reason.failed(dos_error(n.error, kDosFileNotFound), n.error);
      case NotOpened::kNotIdentified:
        return reason.failed(kDosAccessDenied, n.error);
      case NotOpened::kDirectory:
        return reason.failed(kDosAccessDenied, EISDIR);
      // Shares the return below, which gives its reason in words instead of an errno.
      case NotOpened::kNotRegular:
        break;
    }
    return reason.failed(kDosFileNotFound, "Not a regular file");
  }

  // The entry a path names, for a change to it: its directory, its host name
  // and its stat, taken afresh (no held directory is trusted).
  int changed_entry(const char* path, Fd& parent, std::string& host, struct stat& st) {
    if (int rc = resolve_entry(path, parent, host)) return rc;
    // A symbolic link is described as itself, so it fails the callers' S_ISREG test and its target
    // is never touched.
    if (::fstatat(parent.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return dos_error(errno, kDosFileNotFound);
    return kDosOk;
  }

  // The directory holding the named entry and the entry's host name.
  int resolve_entry(const char* path, Fd& parent, std::string& host) {
    std::optional<DosPath> p = parse_dos_path(path, roots.start_drive());
    if (!p) return kDosPathNotFound;
    if (p->names.empty()) return kDosFileNotFound;
    WalkedDir dir;
    // The walk must be afresh, or the directory could be a held one, whose descriptor belongs to
    // the cache and cannot be taken by take_fd below.
    if (int rc = dirs.walk(*p, p->names.size() - 1, dir, true)) return rc;
    const std::string* found = listings.host_name_in(dir.fd(), dir.names(), canonical_dos_name(p->names.back()));
    if (!found) return kDosFileNotFound;
    host = *found;
    parent = dir.take_fd();
    return kDosOk;
  }

  // Makes room before adding, so at most kMaxOpenSearches are kept. A caller whose search was
  // dropped gets kDosNoMoreFiles from its next find_next.
  int start_search(Search s) {
    while (searches.size() >= kMaxOpenSearches) searches.erase(searches.begin());
    int id = next_search;
    // Wraps to 0 rather than overflowing, so a number is never negative and cannot equal the -1
    // that find_first uses for no search.
    next_search = next_search == INT32_MAX ? 0 : next_search + 1;
    searches.emplace(id, std::move(s));
    return id;
  }
};

HostDrives::HostDrives(std::map<char, std::string> roots, std::string current_dir)
    : state_(std::make_unique<State>(roots, current_dir)) {}

HostDrives::~HostDrives() = default;

bool HostDrives::has_start_drive() const { return state_->roots.start_drive() != 0; }

int HostDrives::find_first(const char* pattern, uint8_t attr, FindData& out) {
  State& s = *state_;
  // Set before anything can fail: unless a search is stored below, find_next is given -1, finds
  // nothing and answers kDosNoMoreFiles.
  out.search = -1;
  s.reason.clear();
  std::optional<DosPath> p = parse_dos_path(pattern, s.roots.start_drive());
  if (!p || p->names.empty() || p->names.back() != "*.*") return kDosPathNotFound;
  Wanted wanted = wanted_by(attr);
  std::vector<HostEntry> entries;
  // A listing of everything always walks; a narrower one tries what was read ahead first and walks
  // only when there was nothing.
  if (wanted == Wanted::kAll || !s.dirs.list_read_ahead(*p, p->names.size() - 1, wanted, entries)) {
    WalkedDir dir;
    if (int rc = s.dirs.walk(*p, p->names.size() - 1, dir)) return rc;
    if (!s.listings.list(dir.fd(), dir.names(), &entries, wanted)) return s.reason.failed(kDosNoMoreFiles, errno);
  }
  Search found;
  // C:\*.* has one name and gets no dot entries, as a root has none; C:\DIR\*.* has two and gets
  // both, if directories were asked for.
  if (p->names.size() > 1 && (attr & kAttrDirectory)) {
    found.entries.push_back({".", kAttrDirectory, 0});
    found.entries.push_back({"..", kAttrDirectory, 0});
  }
  for (const HostEntry& e : entries) {
    if (shown(e.attr, attr)) found.entries.push_back({*e.dos, e.attr, e.size});
  }
  if (found.entries.empty()) return kDosNoMoreFiles;
  fill(out, found.entries[0]);
  found.next = 1;
  // With three entries, the first is returned here, find_next gives the second and third, and the
  // search goes when next reaches 3. A single entry needs no stored search.
  if (found.entries.size() > 1) out.search = s.start_search(std::move(found));
  return kDosOk;
}

int HostDrives::find_next(FindData& data) {
  auto it = state_->searches.find(data.search);
  if (it == state_->searches.end()) return kDosNoMoreFiles;
  Search& s = it->second;
  // Filled before the erase below, which destroys the search that s refers to.
  fill(data, s.entries[s.next++]);
  if (s.next == s.entries.size()) state_->searches.erase(it);
  return kDosOk;
}

int HostDrives::open_read(const char* path, int& handle) {
  State& s = *state_;
  State::Entry e;
  if (int rc = s.entry_of(path, e)) return rc;
  FileAhead ahead;
  // The key is the address of the directory's name table with the host name, the same pair
  // open_ahead gives; a file found here needs no open.
  if (s.ahead.take(&e.parent.names(), *e.host, ahead)) {
    handle = s.handles.add(std::move(ahead), e.layered, e.unplaced);
    return kDosOk;
  }
  struct stat st;
  NotOpened not_opened{};
  Fd file = open_regular_file(e.parent.fd(), *e.host, st, not_opened);
  if (!file.ok()) return s.refused(not_opened);
  handle = s.handles.add(std::move(file), st, e.layered, e.unplaced);
  return kDosOk;
}

// Uses the same directory and overlay lookup as open_read but opens nothing, whereas identify_path
// walks afresh and sets no overlay fields.
int HostDrives::identify_named(const char* path, FileIdentity& out) {
  State& s = *state_;
  State::Entry e;
  if (int rc = s.entry_of(path, e)) return rc;
  struct stat st;
  NotOpened not_regular{};
  if (!look_at_regular_file(e.parent.fd(), *e.host, st, not_regular)) return s.refused(not_regular);
  out = identity_of(st);
  out.layered = e.layered;
  out.unplaced = e.unplaced;
  return kDosOk;
}

long HostDrives::read(int handle, void* buffer, size_t n) {
  state_->reason.clear();
  return state_->handles.read(handle, buffer, n, state_->reason);
}

// The text belongs to the shared reason, so the pointer is good only until a later call changes
// it.
const char* HostDrives::failure_reason() { return state_->reason.text.c_str(); }

int HostDrives::seek(int handle, uint64_t offset) { return state_->handles.seek(handle, offset); }

void HostDrives::read_many(ReadAt* reads, size_t n) { state_->handles.read_many(reads, n); }

void HostDrives::compare_many(ReadAt* reads, size_t n, uint8_t* same) { state_->handles.read_many(reads, n, same); }

void HostDrives::close(int handle) { state_->ahead.close_later(state_->handles.release(handle)); }

int HostDrives::identify(int handle, FileIdentity& out) { return state_->handles.identify(handle, out); }

bool HostDrives::seen_ahead(int handle, BytesSeen& out) { return state_->handles.seen_ahead(handle, out); }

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
  return state_->asides.set_aside(std::move(parent), host, out, state_->reason);
}

int HostDrives::delete_aside(const AsideFile& file) {
  state_->reason.clear();
  return state_->asides.delete_aside(file, state_->reason);
}

int HostDrives::put_back(const AsideFile& file) {
  state_->reason.clear();
  return state_->asides.put_back(file, state_->reason);
}

// The room is read after hold, which sets it when holding begins. Room 0 makes open_ahead do
// nothing.
void HostDrives::hold_directories(bool on) {
  if (on) state_->layers.refresh(state_->roots.paths());
  state_->dirs.hold(on);
  state_->ahead.set_room(on ? state_->dirs.files_ahead_room() : 0);
}

// Uses the same wanted_by as find_first, which takes only what was read ahead for its own kind of
// listing.
size_t HostDrives::read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) {
  return state_->dirs.read_ahead(dos_dirs, n, wanted_by(attr));
}

void HostDrives::open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n, uint64_t head_bytes) {
  State& s = *state_;
  if (!s.dirs.holding() || s.ahead.room() == 0) return;
  std::vector<FilesAhead::Wanted> wanted;
  // Only accepted files count towards the room: with room for 4 and 10 paths, skipped ones let
  // later paths take their turn.
  for (size_t k = 0; k < n && wanted.size() < s.ahead.room(); ++k) {
    std::string name;
    WalkedDir parent;
    if (s.parent_of(dos_paths[k], name, parent) != kDosOk || !parent.held()) continue;
    const std::string* host = s.listings.host_name_in(parent.fd(), parent.names(), canonical_dos_name(name));
    if (!host || s.ahead.has(&parent.names(), *host)) continue;
    // A share of the directory: the walks for the files after may let it go.
    wanted.push_back(FilesAhead::Wanted{s.dirs.share(parent), &parent.names(), *host, end_bytes[k]});
  }
  s.ahead.open(wanted, head_bytes);
  // Opening ahead is optional, so a path that failed here must not show up as the reason for a
  // failed call.
  s.reason.clear();
}

int HostDrives::get_current_dir(char* buffer, size_t size) {
  State& s = *state_;
  char drive = s.roots.start_drive();
  if (drive == 0) return kDosPathNotFound;
  std::string text = std::string(1, drive) + ":\\";
  Fd dir = s.roots.open(drive);
  const std::vector<std::string>& below = s.roots.start_below();
  for (size_t i = 0; i < below.size(); ++i) {
    if (!dir.ok()) return kDosPathNotFound;
    const std::string& host = below[i];
    const std::string* name = s.listings.dos_name_in(dir.get(), host);
    if (!name) return kDosPathNotFound;
    // The root text already ends in a backslash, so only later names add one: C:\, then C:\A, then
    // C:\A\B.
    text += (i > 0 ? "\\" : "") + *name;
    dir = open_subdir(dir.get(), host);
  }
  if (!dir.ok()) return kDosPathNotFound;
  // Counts the closing NUL: C:\A needs 5 bytes. The buffer is untouched on failure.
  if (text.size() + 1 > size) return kDosPathNotFound;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return kDosOk;
}

bool HostDrives::host_names(const char* dos_dir, std::string& host_dir,
                            std::unordered_map<std::string, std::string>& names) {
  std::optional<DosPath> p = parse_dos_path(dos_dir, state_->roots.start_drive());
  WalkedDir dir;
  if (!p || state_->dirs.walk(*p, p->names.size(), dir) != kDosOk) return false;
  host_dir = dir.host_path();
  // Copied, because a held directory is only lent until the next walk.
  names = dir.names().host_of_dos;
  return true;
}

std::string HostDrives::host_path(const char* dos_path) {
  State& s = *state_;
  std::optional<DosPath> p = parse_dos_path(dos_path, s.roots.start_drive());
  if (!p) return {};
  // A root has no entry name to look up, so its path comes from the drive table, provided it can
  // be opened.
  if (p->names.empty()) return s.roots.open(p->drive).ok() ? s.roots.path(p->drive) : std::string();
  std::string name;
  WalkedDir parent;
  if (s.parent_of(dos_path, name, parent) != kDosOk) return {};
  const std::string* host = s.listings.host_name_in(parent.fd(), parent.names(), canonical_dos_name(name));
  if (!host) return {};
  return host_join(parent.host_path(), *host);
}

}  // namespace platform
