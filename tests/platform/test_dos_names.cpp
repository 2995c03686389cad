/*
 * Checks how host file names in UTF-8 become 8.3 names in code page 932. plain_dos_name passes a
 * name that already fits and gives an empty string for the rest, dos_alias builds a numbered name
 * from a host name, and canonical_dos_name upper-cases a DOS name and drops its trailing blanks.
 * The tables hold UTF-8, so expected names go through sjis first. The last alias test feeds
 * aliases back to plain_dos_name, which ties both functions to one idea of a valid name.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "support/temp_tree.h"

namespace {

using platform::canonical_dos_name;
using platform::dos_alias;
using platform::plain_dos_name;
using test::sjis;

struct PlainCase {
  const char* host;
  const char* dos;  // UTF-8; "" when the host name needs an alias
};

// The 8 and the 3 count code page 932 bytes, not characters: four double-byte characters fill the
// stem, and a fifth makes ten bytes and is refused.
TEST(PlainDosName, PresentsValid83NamesUpperCasedAndRefusesTheRest) {
  const PlainCase cases[] = {
      {"readme.txt", "README.TXT"},
      {"README.TXT", "README.TXT"},
      {"a", "A"},
      {"abcdefgh.abc", "ABCDEFGH.ABC"},
      {"~$x-1.d_c", "~$X-1.D_C"},
      {"表.txt", "表.TXT"},
      {"ソフト", "ソフト"},
      {"表表表表.txt", "表表表表.TXT"},
      {"ｶﾀｶﾅ.txt", "ｶﾀｶﾅ.TXT"},
      // Trail bytes in the range of lower-case letters are not letters.
      {"ヂホＢ.txt", "ヂホＢ.TXT"},
      {"abcdefghi.txt", ""},
      {"abc.text", ""},
      {"表表表表表.txt", ""},
      {"a.b.c", ""},
      {".profile", ""},
      {"abc.", ""},
      {"", ""},
      {"a b.txt", ""},
      {"a+b.txt", ""},
      {"a,b", ""},
      {"a;b", ""},
      {"a=b", ""},
      {"[a]", ""},
      {"a\"b", ""},
      {"a*b", ""},
      {"a?b", ""},
      {"a<b>", ""},
      {"a|b", ""},
      {"a:b", ""},
      {"a\\b", ""},
      {"a\tb", ""},
      {"a\x7f", ""},
      // Becomes 0x5C, the path separator, in code page 932.
      {"a¥b.txt", ""},
      {"😀.txt", ""},
      {"caf\xc3", ""},  // not UTF-8
  };
  for (const PlainCase& c : cases) {
    std::string expected = *c.dos ? sjis(c.dos) : std::string();
    EXPECT_EQ(plain_dos_name(c.host), expected) << c.host;
  }
}

struct AliasCase {
  const char* host;
  int n;
  const char* alias;  // UTF-8
};

// The number takes its room from the stem: "~10" needs three of the eight bytes, so IMG_20230101
// keeps five and becomes IMG_2~10. A double-byte character is kept whole or dropped, so 表表表表 with
// 10 keeps two characters, four bytes, and leaves the fifth byte unused.
TEST(DosAlias, TakesTheLeadingValidCharactersANumberAndTheExtension) {
  const AliasCase cases[] = {
      {"longfilename.txt", 1, "LONGFI~1.TXT"},
      {"longfilename.txt", 2, "LONGFI~2.TXT"},
      {"IMG_20230101_120000.jpeg", 1, "IMG_20~1.JPE"},
      {"IMG_20230101.jpg", 10, "IMG_2~10.JPG"},
      {"IMG_20230101.jpg", 100, "IMG_~100.JPG"},
      {"README.TXT", 1, "README~1.TXT"},
      {"noext", 2, "NOEXT~2"},
      {"abc.", 1, "ABC~1"},
      {".config", 1, "CONFIG~1"},
      {"..tar.gz", 3, "TAR~3.GZ"},
      {"my.file.name.txt", 1, "MYFILE~1.TXT"},
      {"a b+c,d;e=f[g]h.txt", 1, "A_B_C_~1.TXT"},
      {"a*b?c\"d.t|x", 1, "A_B_C_~1.T_X"},
      {"a¥b.txt", 1, "A_B~1.TXT"},
      {"😀smile.txt", 1, "_SMILE~1.TXT"},
      {"photo😀.jpg", 1, "PHOTO_~1.JPG"},
      {"\xff\xfe" "ab.txt", 1, "__AB~1.TXT"},
      {"\xc0\xaf" "ab.txt", 1, "__AB~1.TXT"},
      {"表表表表.txt", 1, "表表表~1.TXT"},
      {"表表表表.txt", 10, "表表~10.TXT"},
      {"a表表表.txt", 1, "A表表~1.TXT"},
      {"x.表表", 1, "X~1.表"},
      {"ソフトウェア", 1, "ソフト~1"},
      {"ヂホＢ長い名前.txt", 1, "ヂホＢ~1.TXT"},
  };
  for (const AliasCase& c : cases) {
    EXPECT_EQ(dos_alias(c.host, c.n), sjis(c.alias)) << c.host << " " << c.n;
  }
}

TEST(DosAlias, IsAlwaysAValid83Name) {
  const char* hosts[] = {"longfilename.txt", "a b c d e f g h.i j k", ".....", "...x", "😀😀😀😀😀😀😀😀.😀😀",
                         "表表表表表表.表表表", "ｱｲｳｴｵｶｷｸ.ｹｺｻｼ", "\x80\x81\xfe", "a¥b¥c.¥¥", "[]{}()"};
  for (const char* host : hosts) {
    // 99999 is the tightest case here: "~99999" leaves the stem two bytes, one double-byte
    // character or two single-byte ones.
    for (int n : {1, 9, 10, 99, 100, 99999}) {
      std::string alias = dos_alias(host, n);
      // A refused alias would come back empty, so equality also shows it is valid. It is turned
      // into UTF-8 because plain_dos_name takes host names.
      EXPECT_EQ(plain_dos_name(platform::cp932_to_utf8(alias)), alias) << host << " " << n;
    }
  }
}

TEST(CanonicalDosName, UpperCasesAsciiAndDropsTheBlankFill) {
  EXPECT_EQ(canonical_dos_name("abc.txt     "), "ABC.TXT");
  EXPECT_EQ(canonical_dos_name("LongFi~1.Txt"), "LONGFI~1.TXT");
  EXPECT_EQ(canonical_dos_name(sjis("ヂホ.txt  ")), sjis("ヂホ.TXT"));
  EXPECT_EQ(canonical_dos_name(sjis("表.TXT      ")), sjis("表.TXT"));
  EXPECT_EQ(canonical_dos_name("    "), "");
}

}  // namespace
