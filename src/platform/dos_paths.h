// DOS paths as the file services are given them, taken apart into their
// drive and names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A DOS path taken apart: its drive and the names below the root.
struct DosPath {
  char drive = 0;
  std::vector<std::string> names;
};

// "X:\A\B", "X:" or "\A\B" (the start drive). Relative paths are refused.
std::optional<DosPath> parse_dos_path(const char* path, char start_drive);

}  // namespace platform
