// The separators of a code page 932 path, which the scan's tree lines and
// the drives' path parsing both split at.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/cp932.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

struct SeparatorCase {
  std::string_view path;
  size_t from;
  size_t found;
};

TEST(NextSeparator, NeverATrailByte) {
  using namespace std::string_view_literals;
  // 0x95 0x5C is one character whose trail byte is a backslash's.
  const SeparatorCase cases[] = {
      {"C:\\AB\\C"sv, 0, 2},
      {"C:\\AB\\C"sv, 3, 5},
      {"C:\\AB\\C"sv, 6, kNone},
      {"\\"sv, 0, 0},
      {""sv, 0, kNone},
      {"\x95\x5C"sv, 0, kNone},
      {"\x95\x5C\\X"sv, 0, 2},
      {"A\x81\\"sv, 0, kNone},
      {"AB\x81"sv, 0, kNone},
      {"\xE0\x5C\x5C"sv, 0, 2},
  };
  for (const SeparatorCase& c : cases) {
    EXPECT_EQ(platform::next_separator(c.path, c.from), c.found) << "case " << (&c - cases);
  }
}

}  // namespace
