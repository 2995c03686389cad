/*
 * Joins and compares host paths as text; only canonical_host_path asks the host, returning an
 * empty string on failure.
 */
#include "platform/host_paths.h"

#include <cstdlib>

namespace platform {

void host_append(std::string& dir, std::string_view name) {
  // Keeps "/" and "a" from giving "//a".
  if (dir == "/") dir.clear();
  dir += '/';
  dir += name;
}

std::string host_join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  host_append(path, name);
  return path;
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
  // The slash test lets "/data" contain "/data/x" but not "/database".
  return dir == root || (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 && dir[root.size()] == '/');
}

}  // namespace platform
