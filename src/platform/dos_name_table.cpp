#include "platform/dos_name_table.h"

#include "platform/dos_names.h"

namespace platform {

std::string DosNameTable::free_alias(const std::string& host) {
  std::string first = dos_alias(host, 1);
  int& n = next_alias.emplace(first, 1).first->second;
  for (;; ++n) {
    std::string alias = n == 1 ? first : dos_alias(host, n);
    if (!host_of_dos.count(alias)) {
      ++n;
      return alias;
    }
  }
}

const std::string& DosNameTable::name_for(const std::string& host) {
  if (auto it = dos_of_host.find(host); it != dos_of_host.end()) return it->second;
  std::string name = plain_dos_name(host);
  if (name.empty() || host_of_dos.count(name)) name = free_alias(host);
  host_of_dos.emplace(name, host);
  return dos_of_host.emplace(host, name).first->second;
}

}  // namespace platform
