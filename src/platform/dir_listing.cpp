/*
 * Lists a directory by gathering its sorted names and stats, then giving DOS names in that order,
 * so alias numbers are repeatable. Lookups in either direction try the directory's table first and
 * list it only on a miss.
 */
#include "platform/dir_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/file_services.h"

namespace platform {
namespace {

// A size of ten digits is the most the size text can hold.
constexpr uint64_t kLargestPresentedSize = 9'999'999'999ULL;

}  // namespace

DosNameTable* DirListings::table_of(int dirfd) {
  struct stat st;
  if (::fstat(dirfd, &st) != 0) return nullptr;
  // Creates an empty table on first sight; the pointer outlasts later insertions, since
  // unordered_map never moves its elements.
  return &tables_[DirKey{st.st_dev, st.st_ino}];
}

bool DirListings::list(int dirfd, DosNameTable& t, std::vector<HostEntry>* out, Wanted wanted) {
  // Shared by all calls, as scratch_ is by those on one object, so listings must not overlap.
  alignas(8) static char buffer[kDirentBufferBytes];
  if (!gather(dirfd, wanted, scratch_, buffer, true)) return false;
  present(scratch_, t, out, wanted);
  return true;
}

void DirListings::present(const RawListing& x, DosNameTable& t, std::vector<HostEntry>* out, Wanted wanted) {
  const std::vector<std::string>& hosts = x.hosts;
  const std::vector<unsigned char>& types = x.types;
  const EntryStats& e = x.stats;
  bool only_dirs = wanted == Wanted::kDirectories;
  if (out) out->reserve(hosts.size());
  // Stats exist only for the entries looked at, in name order. This counter must advance for
  // exactly those, even where the stat failed, or later entries would get another's stat.
  size_t next_stat = 0;
  for (size_t k = 0; k < hosts.size(); ++k) {
    if (!looked_at(wanted, types[k])) {
      // Links, devices and the like get no name, so they use up no alias number.
      if (types[k] != DT_REG && types[k] != DT_DIR) continue;
      const std::string& dos = t.name_for(hosts[k]);
      if (types[k] == DT_DIR && out && only_dirs) {
        uint8_t attr = kAttrDirectory | (hosts[k][0] == '.' ? kAttrHidden : 0);
        out->push_back(HostEntry{&dos, attr, 0});
      }
      continue;
    }
    size_t s = next_stat++;
    if (!e.ok[s]) continue;
    const EntryStat& st = e.stats[s];
    HostEntry entry{nullptr, 0, 0};
    if (S_ISDIR(st.mode)) {
      entry.attr = kAttrDirectory;
    } else if (S_ISREG(st.mode) && st.size <= kLargestPresentedSize) {
      entry.size = st.size;
    } else {
      continue;
    }
    if (hosts[k][0] == '.') entry.attr |= kAttrHidden;
    if (!(st.mode & S_IWUSR)) entry.attr |= kAttrReadOnly;
    // Named only once kind and size have passed; the pointer stays valid because names are never
    // removed from the table.
    entry.dos = &t.name_for(hosts[k]);
    if (out && (!only_dirs || S_ISDIR(st.mode))) out->push_back(entry);
  }
}

// The host name behind a presented name; the directory is listed afresh

const std::string* DirListings::host_name_in(int dirfd, DosNameTable& t, const std::string& key) {
  auto it = t.host_of_dos.find(key);
  if (it == t.host_of_dos.end()) {
    // With no out this only fills the table; whether it worked shows in the second find.
    list(dirfd, t, nullptr);
    it = t.host_of_dos.find(key);
    if (it == t.host_of_dos.end()) return nullptr;
  }
  return &it->second;
}

const std::string* DirListings::dos_name_in(int dirfd, const std::string& host) {
  DosNameTable* t = table_of(dirfd);
  if (!t) return nullptr;
  auto it = t->dos_of_host.find(host);
  if (it == t->dos_of_host.end()) {
    list(dirfd, *t, nullptr);
    it = t->dos_of_host.find(host);
    if (it == t->dos_of_host.end()) return nullptr;
  }
  return &it->second;
}

}  // namespace platform
