// The 8.3 names over any host name (UTF-8 or not): an alias, whatever its
// number, and a name presented as itself are always valid 8.3 names in code
// page 932: a base of 1 to 8 bytes, an optional extension of 1 to 3, no
// character split, each character an upper-case letter, a digit, one of the
// allowed signs, a half-width katakana or a double-byte character the code
// page has; and the name reads back as itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "platform/cp932.h"
#include "platform/dos_names.h"

namespace {

// The most an alias number can reach: one alias per entry of a directory.
constexpr int kMostAliases = 9'999'999;

bool valid_single(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0xA1 && b <= 0xDF) return !platform::cp932_char_to_utf8(b).empty();
  return b < 0x80 && std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(b)) != std::string_view::npos;
}

bool valid_part(std::string_view part, size_t most) {
  if (part.empty() || part.size() > most) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(part[i]);
    if (platform::is_cp932_lead(b)) {
      if (i + 1 == part.size()) return false;  // split
      unsigned char trail = static_cast<unsigned char>(part[++i]);
      if (platform::cp932_char_to_utf8(b, trail).empty()) return false;
    } else if (!valid_single(b)) {
      return false;
    }
  }
  return true;
}

// A dot is never a trail byte, so the first one parts base and extension.
bool valid_83(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos) return valid_part(name, 8);
  return valid_part(std::string_view(name).substr(0, dot), 8) &&
         valid_part(std::string_view(name).substr(dot + 1), 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  int n = data.ConsumeIntegralInRange<int>(1, kMostAliases);
  std::string host = data.ConsumeRemainingBytesAsString();

  std::string alias = platform::dos_alias(host, n);
  auto made = [&](const std::string& name) {
    return [&] { return fuzz::escaped(host) + " ~" + std::to_string(n) + " -> " + fuzz::escaped(name); };
  };
  fuzz::check(valid_83(alias), "an alias is a valid 8.3 name", made(alias));
  fuzz::check(alias.find("~" + std::to_string(n)) != std::string::npos, "an alias carries its number", made(alias));
  fuzz::check(platform::plain_dos_name(platform::cp932_to_utf8(alias)) == alias, "an alias is presented as itself",
              made(alias));

  std::string plain = platform::plain_dos_name(host);
  if (!plain.empty()) {
    fuzz::check(valid_83(plain), "a name presented as itself is a valid 8.3 name", made(plain));
    fuzz::check(platform::canonical_dos_name(plain) == plain, "a presented name is in its canonical form",
                made(plain));
  }
  return 0;
}
