/*
 * Takes a DOS path apart into an upper-case drive letter and its names, cutting only at
 * backslashes that are characters of their own.
 */
#include "platform/dos_paths.h"

#include <string_view>

#include "platform/cp932.h"

namespace platform {
namespace {

// Splits at backslashes, but never at the trail byte of a double-byte
// character, which may be 0x5C too.
std::vector<std::string> split_names(std::string_view s) {
  std::vector<std::string> names;
  size_t from = 0;
  for (size_t at = next_separator(s); at != std::string_view::npos; at = next_separator(s, from)) {
    names.emplace_back(s.substr(from, at - from));
    // Just past a separator a character starts, as next_separator requires.
    from = at + 1;
  }
  // The rest is always added, so "A\" gives "A" and an empty name.
  names.emplace_back(s.substr(from));
  return names;
}

}  // namespace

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
  // A start drive of 0 means there is none, so a path without a letter is refused.
  if (p.drive == 0) return std::nullopt;
  if (s.empty() || s == "\\") return p;
  if (s[0] != '\\') return std::nullopt;
  p.names = split_names(s.substr(1));
  return p;
}

}  // namespace platform
