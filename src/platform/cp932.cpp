#include "platform/cp932.h"

#include <iconv.h>

#include <array>
#include <cerrno>

namespace platform {
namespace {

bool ascii_only(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::optional<std::string> iconv_all(const char* to, const char* from, std::string_view in);

// Code page 932 holds ASCII as itself, which the converter is asked once;
// names are mostly ASCII, and opening a converter costs more than a listing
// of the name.
bool ascii_is_itself() {
  static const bool same = [] {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    return iconv_all("CP932", "UTF-8", ascii) == ascii && iconv_all("UTF-8", "CP932", ascii) == ascii;
  }();
  return same;
}

// Converts all of `in` or nothing.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  if (ascii_only(in) && ascii_is_itself()) return std::string(in);
  return iconv_all(to, from, in);
}

std::optional<std::string> iconv_all(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || src_left != 0) return std::nullopt;
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace

std::string cp932_char_to_utf8(unsigned char lead, unsigned char trail) {
  char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  auto r = convert("UTF-8", "CP932", std::string_view(bytes, is_cp932_lead(lead) ? 2 : 1));
  return r ? *r : std::string();
}

std::string cp932_to_utf8(std::string_view cp932) {
  std::string out;
  for (size_t i = 0; i < cp932.size();) {
    unsigned char b = static_cast<unsigned char>(cp932[i]);
    if (is_cp932_lead(b) && i + 1 < cp932.size()) {
      std::string c = cp932_char_to_utf8(b, static_cast<unsigned char>(cp932[i + 1]));
      out += c.empty() ? "?" : c;
      i += 2;
    } else {
      std::string c = cp932_char_to_utf8(b);
      out += c.empty() ? "?" : c;
      i += 1;
    }
  }
  return out;
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
  return convert("CP932", "UTF-8", utf8);
}

std::string utf8_to_cp932_shown(std::string_view utf8) {
  if (std::optional<std::string> whole = utf8_to_cp932(utf8)) return *whole;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::optional<std::string> c = utf8_to_cp932(utf8.substr(i, length));
    out += c ? *c : "?";
    i += length;
  }
  return out;
}

}  // namespace platform
