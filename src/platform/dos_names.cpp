#include "platform/dos_names.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/cp932.h"
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr size_t kBaseMax = 8;
constexpr size_t kExtMax = 3;
constexpr size_t kAliasBaseMax = 6;

// Single bytes allowed in an 8.3 name besides letters and digits; half-width
// katakana (0xA1-0xDF) are allowed too.
bool valid_single_byte(unsigned char b) {
  if (b >= 0xA1 && b <= 0xDF) return true;
  if (b >= 0x80) return false;
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  static constexpr std::string_view kSpecial = "!#$%&'()-@^_`{}~";
  return kSpecial.find(static_cast<char>(b)) != std::string_view::npos;
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The CP932 text cut into characters (one or two bytes each).
std::vector<std::string> cp932_chars(std::string_view cp932) {
  std::vector<std::string> out;
  for (size_t i = 0; i < cp932.size();) {
    size_t len = cp932_char_length(cp932, i);
    out.emplace_back(cp932.substr(i, len));
    i += len;
  }
  return out;
}

// One character as it may stand in a name: upper-cased, or "_" when code page
// 932 cannot hold it or 8.3 names forbid it.
std::string name_char(const std::string& c) {
  if (c.size() == 2) return is_cp932_lead(static_cast<unsigned char>(c[0])) ? c : "_";
  if (c.size() == 1 && valid_single_byte(static_cast<unsigned char>(c[0]))) return std::string(1, upper_ascii(c[0]));
  return "_";
}

// A host text as name characters. The whole text usually converts at once;
// otherwise each character is converted alone, the failures becoming "_".
std::vector<std::string> alias_chars(std::string_view utf8) {
  std::vector<std::string> out;
  if (auto whole = utf8_to_cp932(utf8)) {
    for (const std::string& c : cp932_chars(*whole)) out.push_back(name_char(c));
    return out;
  }
  for (size_t i = 0; i < utf8.size();) {
    size_t len = utf8_step(utf8, i);
    auto c = utf8_to_cp932(utf8.substr(i, len));
    out.push_back(c && cp932_chars(*c).size() == 1 ? name_char(*c) : "_");
    i += len;
  }
  return out;
}

// The first characters that fit in `max` bytes, never splitting a character.
std::string take_bytes(const std::vector<std::string>& chars, size_t max) {
  std::string out;
  for (const std::string& c : chars) {
    if (out.size() + c.size() > max) break;
    out += c;
  }
  return out;
}

// True when every character of the part may stand in a name: any
// double-byte character, or an allowed single byte. Walked in place, with
// nothing copied, as names are checked for every entry of every listing.
bool valid_part(std::string_view part) {
  for (size_t i = 0, n = 0; i < part.size(); i += n) {
    n = cp932_char_length(part, i);
    if (n == 1 && !valid_single_byte(static_cast<unsigned char>(part[i]))) return false;
  }
  return true;
}

void upper_cp932(std::string& cp932) {
  for (size_t i = 0, n = 0; i < cp932.size(); i += n) {
    n = cp932_char_length(cp932, i);
    if (n == 1) cp932[i] = upper_ascii(cp932[i]);
  }
}

}  // namespace

std::string plain_dos_name(std::string_view host_utf8) {
  std::optional<std::string> cp932 = utf8_to_cp932(host_utf8);
  if (!cp932) return {};
  std::string name = std::move(*cp932);
  upper_cp932(name);
  size_t dot = name.find('.');  // '.' is never a trail byte
  std::string_view base = std::string_view(name).substr(0, dot);
  std::string_view ext = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
  if (base.empty() || base.size() > kBaseMax || !valid_part(base)) return {};
  if (dot != std::string::npos && (ext.empty() || ext.size() > kExtMax || !valid_part(ext))) return {};
  return name;
}

std::string dos_alias(std::string_view host_utf8, int n) {
  std::string_view name = host_utf8;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  size_t dot = name.rfind('.');
  std::string base_text;  // dots inside the base are left out, as VFAT does
  for (char c : name.substr(0, dot)) {
    if (c != '.') base_text += c;
  }
  std::string number = "~" + std::to_string(n);
  size_t base_max = number.size() < kBaseMax ? std::min(kAliasBaseMax, kBaseMax - number.size()) : 0;
  std::string alias = take_bytes(alias_chars(base_text), base_max) + number;
  if (dot != std::string_view::npos) {
    std::string ext = take_bytes(alias_chars(name.substr(dot + 1)), kExtMax);
    if (!ext.empty()) alias += "." + ext;
  }
  return alias;
}

std::string canonical_dos_name(std::string_view cp932) {
  std::string name(cp932);
  upper_cp932(name);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace platform
