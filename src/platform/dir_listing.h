// The entries of a host directory as the directory search presents them:
// regular files and directories, each by the DOS name its directory's
// table gives it, with its attributes and size. Keeps every directory's
// table, by device and inode, for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dir_reader.h"
#include "platform/dos_name_table.h"

namespace platform {

struct HostEntry {
  const std::string* dos;  // the name it is presented by
  uint8_t attr;
  uint64_t size;
};

class DirListings {
 public:
  // The table of the directory open on dirfd; nullptr when it cannot be
  // looked at.
  DosNameTable* table_of(int dirfd);
  DosNameTable& table_of(DirKey key) { return tables_[key]; }
  // Whether the directory has given no name yet. Safe on several threads
  // at once while no table is asked for.
  bool names_none(DirKey key) const {
    auto it = tables_.find(key);
    return it == tables_.end() || it->second.dos_of_host.empty();
  }

  // Reads the directory in name order, names every entry that is
  // presented and, when out is given, keeps them there. False when the
  // directory cannot be read. With only_dirs, an entry the directory itself
  // says is no directory is not looked at: a regular file is named all the
  // same, so that names come out as a full listing gives them.
  bool list(int dirfd, DosNameTable& t, std::vector<HostEntry>* out, Wanted wanted = Wanted::kAll);
  // Names the entries read, in their order, and keeps those presented.
  static void present(const RawListing& x, DosNameTable& t, std::vector<HostEntry>* out, Wanted wanted);

  // The host name behind a presented name; the directory is listed afresh
  // only when the name is not known yet. ".", ".." and empty names are never
  // given, so they lead nowhere.
  const std::string* host_name_in(int dirfd, DosNameTable& t, const std::string& key);
  // The DOS name a host entry of the directory has.
  const std::string* dos_name_in(int dirfd, const std::string& host);

 private:
  std::unordered_map<DirKey, DosNameTable, DirKeyHash> tables_;
  // What one listing reads and sorts, kept from listing to listing so that
  // its room is not asked for again each time.
  RawListing scratch_;
};

}  // namespace platform
