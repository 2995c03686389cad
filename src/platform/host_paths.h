// Host paths as text: joined, made canonical, and one inside another.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// An entry's host path in a directory; in "/" itself, "/tmp", not "//tmp".
std::string host_join(std::string_view dir, std::string_view name);
// The same, in place: dir becomes the entry's path.
void host_append(std::string& dir, std::string_view name);
// The path with every link resolved; empty when it leads nowhere.
std::string canonical_host_path(const std::string& path);
// True when dir is root or lies below it (both canonical).
bool root_contains(const std::string& root, const std::string& dir);

}  // namespace platform
