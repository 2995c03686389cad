// What every fuzz target shares: a property that fails stops the run with
// the reason, and libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void broken(const char* property, const std::string& detail = {}) {
  std::fprintf(stderr, "property broken: %s%s%s\n", property, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// The detail is made only when the property is broken: the checks run
// millions of times.
template <typename Detail>
void check(bool holds, const char* property, const Detail& detail) {
  if (!holds) broken(property, detail());
}

// Bytes as C escapes, for the reports.
inline std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace fuzz
