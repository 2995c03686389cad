// This file is compiled from its copy by cp932_literals, as the program's
// sources are: its literals say what the copier must have made of them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string bytes(const char* literal) { return literal; }

TEST(Cp932Literals, NarrowLiteralsHoldCodePage932) {
  // A trail byte 0x5C stays a byte of its character; hex digits after a
  // character stay characters.
  EXPECT_EQ(bytes("ソ表"), "\x83\x5C\x95\x5C");
  EXPECT_EQ(bytes("ソABC"), "\x83\x5C" "ABC");
  EXPECT_EQ(bytes("\x41ソ\\ｱ･"), "A\x83\x5C\\\xB1\xA5");
  EXPECT_EQ(bytes("\e[33m●\e[0m"), "\e[33m\x81\x9C\e[0m");
  EXPECT_EQ('ｱ', '\xB1');
  EXPECT_EQ(bytes("a\"ソ"), "a\"\x83\x5C");
}

TEST(Cp932Literals, OnlyNarrowLiteralsChange) {
  // A comment's quotes (it's "not) and a digit separator open no literal.
  int thousand = 1'000;
  const char* apostrophe = "'";
  EXPECT_EQ(bytes("ソ"), "\x83\x5C");
  EXPECT_EQ(thousand, 1000);
  EXPECT_STREQ(apostrophe, "'");
  EXPECT_EQ(bytes(reinterpret_cast<const char*>(u8"ソ")), "\xE3\x82\xBD");
  EXPECT_EQ(sizeof(u"ソ"), 2 * sizeof(char16_t));
  EXPECT_EQ(bytes(R"(a\b")"), "a\\b\"");
}

int copy_status(const std::string& source, std::string& message) {
  std::string dir = testing::TempDir();
  std::ofstream(dir + "/in.cpp") << source;
  std::string command = std::string(CP932_LITERALS) + " " + dir + "/in.cpp " + dir + "/out.cpp 2>" + dir + "/err";
  int status = std::system(command.c_str());
  std::ifstream err(dir + "/err");
  message.assign(std::istreambuf_iterator<char>(err), {});
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Cp932Literals, RefusesWhatCodePage932CannotHold) {
  struct Case {
    const char* source;
    const char* message;
  };
  for (const Case& c : {Case{"int a;\nconst char* s = \"\xF0\x9F\x98\x80\";\n", "in.cpp:2: error"},
                        Case{"const char* s = \"\x83\x5C\";\n", "in.cpp:1: error"},
                        Case{"\nconst char* s = R\"(\xE3\x82\xBD)\";\n", "in.cpp:2: error: a raw string"}}) {
    std::string message;
    EXPECT_EQ(copy_status(c.source, message), 1) << c.source;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  std::string message;
  EXPECT_EQ(copy_status("// \xE3\x82\xBD\nconst char* s = u8\"\xE3\x82\xBD\";\n", message), 0) << message;
}

}  // namespace
