/*
 * Gives each host name one DOS name and records the pair in both directions, so no two hosts share
 * a name.
 */
#include "platform/dos_name_table.h"

#include "platform/dos_names.h"

namespace platform {

std::string DosNameTable::free_alias(const std::string& host) {
  std::string first = dos_alias(host, 1);
  // A reference to the stored counter: after ~1 is given it holds 2, so the next host with this
  // first candidate starts at ~2.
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
  auto [given, fresh] = dos_of_host.try_emplace(host);
  if (!fresh) return given->second;
  std::string name = plain_dos_name(host);
  if (name.empty() || !host_of_dos.try_emplace(name, host).second) {
    name = free_alias(host);
    host_of_dos.emplace(name, host);
  }
  given->second = std::move(name);
  return given->second;
}

}  // namespace platform
