// UTF-8, the host's names and the terminal's text: the one rule by which
// every part of futago takes it apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The length of the valid UTF-8 character at the start of s and its code
// point; 0 when s does not start with one (stray or missing continuation
// bytes, overlong forms, surrogates, beyond U+10FFFF).
size_t decode_utf8(std::string_view s, char32_t& cp);

// How far one step over UTF-8 text goes from `at`: the valid character
// there, or one byte of anything else, so that a broken sequence never
// takes a good character after it along.
inline size_t utf8_step(std::string_view s, size_t at) {
  char32_t cp;
  size_t n = decode_utf8(s.substr(at), cp);
  return n == 0 ? 1 : n;
}

std::string encode_utf8(char32_t cp);

}  // namespace platform
