// The DOS names given in one host directory: each entry's 8.3 name, its
// own when it is one, an alias otherwise. A name, once given, stays with
// its host name for the whole run, even after the entry is gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace platform {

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

struct DosNameTable {
  std::unordered_map<std::string, std::string> dos_of_host;
  std::unordered_map<std::string, std::string> host_of_dos;
  // By an entry's first alias candidate: every lower number is taken.
  std::unordered_map<std::string, int> next_alias;

  // The name the host entry is presented by, given now if it has none.
  const std::string& name_for(const std::string& host);

 private:
  std::string free_alias(const std::string& host);
};

}  // namespace platform
