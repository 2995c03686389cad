/*
 * Holds the one-line texts for the screens' boxes to README's table, and checks the line for a
 * drive with too many directories and the recognition of Japanese locales. README is read from the
 * source tree when the test runs, so that tree must still be there.
 */
#include "platform/gloss.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using platform::Gloss;

std::string read_source(const std::string& relative) {
  std::ifstream in(std::string(FUTAGO_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each box has one line of its own, plain ASCII within the DOS screen's
// width, and README's table of the rows below gives it as the box's row.
TEST(Gloss, EveryBoxHasItsLineInTheReadmesTable) {
  const std::string readme = read_source("README.md");
  // Without this heading, or with README unreadable and so read as empty, find gives npos and
  // substr throws std::out_of_range.
  const std::string section = readme.substr(readme.find("## What the screens say"));
  // Holds views, not copies, so the texts must outlive the loop.
  std::set<std::string_view> seen;
  EXPECT_EQ(platform::gloss_text(Gloss::kNone), "");
  for (int k = 1; k < platform::kGlossKinds; ++k) {
    std::string_view text = platform::gloss_text(static_cast<Gloss>(k));
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(text.empty()) << "kind " << k;
    EXPECT_LE(text.size(), 80u);
    for (char ch : text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "kind " << k;
    EXPECT_TRUE(seen.insert(text).second) << "kind " << k << " repeats a line";
    EXPECT_NE(section.find(" | " + std::string(text) + " |\n"), std::string::npos) << "not in README";
  }
}

TEST(Gloss, TheForcedEndsLineNamesTheDriveItsDirectoryAndWhatToDo) {
  EXPECT_EQ(platform::too_many_directories_line("D:", "/usr/share/doc"),
            "futago: drive D: (/usr/share/doc) has more than 1024 directories; start futago on a smaller "
            "directory, or give subdirectories as DIRs");
}

// The language decides, not the country or the codeset: en_JP.UTF-8 is refused, and ja alone is
// enough.
TEST(Gloss, JapaneseLocalesByTheirLanguage) {
  for (const char* name : {"ja_JP.UTF-8", "ja_JP.eucJP", "ja_JP.SJIS", "ja", "ja.UTF-8", "ja_JP@cjknarrow"}) {
    EXPECT_TRUE(platform::japanese_locale(name)) << name;
  }
  for (const char* name : {"C", "C.UTF-8", "POSIX", "en_US.UTF-8", "jv_ID.UTF-8", "", "_ja", "en_JP.UTF-8"}) {
    EXPECT_FALSE(platform::japanese_locale(name)) << name;
  }
}

}  // namespace
