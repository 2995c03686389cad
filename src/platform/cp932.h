// Conversions between code page 932 (the program's text) and UTF-8 (the
// host's names and the terminal).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True when byte b starts a double-byte character of code page 932.
inline bool is_cp932_lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The length of the character that starts at `at`: 2 for a lead byte with
// a byte after it, 1 otherwise. Every walk over code page 932 text steps by
// it, so that no trail byte is ever read as a character of its own.
inline size_t cp932_char_length(std::string_view s, size_t at) {
  return is_cp932_lead(static_cast<unsigned char>(s[at])) && at + 1 < s.size() ? 2 : 1;
}

// The first backslash at or after `from` (where a character starts) that
// separates two names of a path; npos when none does. The trail byte of a
// double-byte character may be 0x5C too, and separates nothing.
inline size_t next_separator(std::string_view path, size_t from = 0) {
  for (size_t i = from; i < path.size(); i += cp932_char_length(path, i)) {
    if (path[i] == '\\') return i;
  }
  return std::string_view::npos;
}

// The UTF-8 text of one CP932 character (one byte, or lead and trail); empty
// when code page 932 has no character there.
std::string cp932_char_to_utf8(unsigned char lead, unsigned char trail = 0);

// Whole texts. utf8_to_cp932 gives nothing when any character cannot be held.
std::string cp932_to_utf8(std::string_view cp932);
std::optional<std::string> utf8_to_cp932(std::string_view utf8);
// For showing a host name: each character the code page holds, "?" for
// each other one.
std::string utf8_to_cp932_shown(std::string_view utf8);

}  // namespace platform
