/*
 * Converts text between code page 932 and UTF-8 through one iconv converter per thread and
 * direction, with a short cut that copies ASCII. Towards UTF-8, text goes character by character
 * and a failure becomes "?"; towards code page 932 the whole text is tried first, and only the
 * version for showing falls back to single characters.
 */
#include "platform/cp932.h"

#include "platform/converter.h"
#include "platform/utf8.h"

namespace platform {
namespace {

bool ascii_only(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::optional<std::string> iconv_to_utf8(std::string_view cp932) {
  thread_local Converter to_utf8("UTF-8", "CP932");
  return to_utf8(cp932);
}

std::optional<std::string> iconv_from_utf8(std::string_view utf8) {
  thread_local Converter from_utf8("CP932", "UTF-8");
  return from_utf8(utf8);
}

// Code page 932 holds ASCII as itself, which the converter is asked once;
// names are mostly ASCII, and are then copied rather than converted.
bool ascii_is_itself() {
  static const bool same = [] {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    // Asks the converters directly: the public functions call ascii_is_itself, which would
    // re-enter this static while it is being initialised.
    return iconv_from_utf8(ascii) == ascii && iconv_to_utf8(ascii) == ascii;
  }();
  return same;
}

}  // namespace

std::string cp932_char_to_utf8(unsigned char lead, unsigned char trail) {
  char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  std::string_view c(bytes, is_cp932_lead(lead) ? 2 : 1);
  if (lead < 0x80 && ascii_is_itself()) return std::string(c);
  return iconv_to_utf8(c).value_or(std::string());
}

std::string cp932_to_utf8(std::string_view cp932) {
  std::string out;
  for (size_t i = 0; i < cp932.size();) {
    size_t n = cp932_char_length(cp932, i);
    // The bytes 0x82 0xA0 0x41 are taken as steps of 2 and 1; a lead byte ending the text steps by
    // 1 and gets trail 0.
    unsigned char trail = n == 2 ? static_cast<unsigned char>(cp932[i + 1]) : 0;
    std::string c = cp932_char_to_utf8(static_cast<unsigned char>(cp932[i]), trail);
    out += c.empty() ? "?" : c;
    i += n;
  }
  return out;
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
  if (ascii_only(utf8) && ascii_is_itself()) return std::string(utf8);
  return iconv_from_utf8(utf8);
}

std::string utf8_to_cp932_shown(std::string_view utf8) {
  if (std::optional<std::string> whole = utf8_to_cp932(utf8)) return *whole;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = utf8_step(utf8, i);
    out += utf8_to_cp932(utf8.substr(i, n)).value_or("?");
    i += n;
  }
  return out;
}

}  // namespace platform
