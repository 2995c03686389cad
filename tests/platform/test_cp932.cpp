// The separators of a code page 932 path, which the scan's tree lines and
// the drives' path parsing both split at.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/cp932.h"
#include "support/temp_tree.h"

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

// A host name shown in code page 932: "?" for each character it lacks and
// for each byte of a broken UTF-8 sequence, and nothing after such a
// sequence lost.
TEST(Utf8ToCp932Shown, MarksWhatItCannotShowAndKeepsTheRest) {
  struct Case {
    std::string host;
    std::string shown;  // UTF-8
  } cases[] = {
      {"写真.jpg", "写真.jpg"},
      {"café", "caf?"},
      {"😀a", "?a"},
      {"a\xE3\x81" "b", "a??b"},
      {"\xF0\x9F" "x", "??x"},
      {"写\xE7\x9C", "写??"},
      {"\xC0\xAF" "etc", "??etc"},
      {"\xED\xA0\x80z", "???z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::utf8_to_cp932_shown(c.host), test::sjis(c.shown)) << c.shown;
  }
}

}  // namespace
