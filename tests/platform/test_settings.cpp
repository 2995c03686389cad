// The command line and the environment: what a run is given, and every
// way they stop futago before the terminal is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "platform/settings.h"
#include "support/temp_tree.h"

namespace {

using platform::ColourMode;
using platform::EarlyExit;
using platform::RunSettings;

// Two directories that can serve as drives, and a plain file that exists but cannot.
class SettingsTest : public testing::Test {
 protected:
  SettingsTest() {
    tree.dir("a");
    tree.dir("b");
    tree.file("file", "x");
  }
  std::string a() const { return tree.path("a"); }
  std::string b() const { return tree.path("b"); }

  test::TempTree tree;
};

// For input that should lead to a run. An early exit is recorded as a failure with its message,
// and default settings are returned so that the caller's checks can go on; ASSERT is no use here,
// as it needs a function returning void.
RunSettings runs(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  auto s = platform::read_settings(args, env);
  if (auto* exit = std::get_if<EarlyExit>(&s)) {
    ADD_FAILURE() << "ended with " << exit->status << ": " << exit->err;
    return {};
  }
  return std::get<RunSettings>(s);
}

// The counterpart of runs(), for input that should be turned down or answered at once. If it would
// run instead, the status -1 returned matches none that the tests expect.
EarlyExit ends(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  auto s = platform::read_settings(args, env);
  if (!std::holds_alternative<EarlyExit>(s)) {
    ADD_FAILURE() << "runs";
    return {-1, "", ""};
  }
  return std::get<EarlyExit>(s);
}

TEST_F(SettingsTest, DirsBecomeDrivesFromCAndTheRunStartsOnTheFirst) {
  // The two DIRs take C: and D:, so the environment's own C: gives way to a(), while its E: is
  // added beside them.
  RunSettings r = runs({a(), b()}, {"FUTAGO_DRIVE_C=" + b(), "FUTAGO_DRIVE_E=" + a()});
  EXPECT_EQ(r.roots, (std::map<char, std::string>{{'C', a()}, {'D', b()}, {'E', a()}}));
  EXPECT_EQ(r.start_dir, a());
  EXPECT_EQ(r.target_drive, 'D');  // two DIRs are there to be compared
  EXPECT_EQ(runs({a()}, {}).target_drive, 0);

  // Without DIRs the environment's drives alone; C: is left to the current
  // directory.
  r = runs({}, {"FUTAGO_DRIVE_D=" + b(), "HOME=/root"});
  // HOME is in the environment as well and must not become a drive.
  EXPECT_EQ(r.roots, (std::map<char, std::string>{{'D', b()}}));
  EXPECT_EQ(r.start_dir, "");
  EXPECT_EQ(r.target_drive, 0);

  // 24 DIRs are the most there can be, one for each letter from C to Z. The last differs from the
  // rest so that the check on Z: cannot be met by another DIR.
  std::vector<std::string> all(24, a());
  all.back() = b();
  r = runs(all, {});
  EXPECT_EQ(r.roots.size(), 24u);
  EXPECT_EQ(r.roots.at('Z'), b());
}

TEST_F(SettingsTest, HelpAndVersionPrintAndEndWithStatus0) {
  // Help wins over a DIR before it and over an unknown option or -V after it.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {a(), "--help"}, {"--help", "--bogus"}, {"-h", "-V"}}) {
    EarlyExit e = ends(args, {});
    EXPECT_EQ(e.status, 0);
    // rfind with position 0 looks at the start of the text only, so this checks that the output
    // begins with the usage line.
    EXPECT_EQ(e.out.rfind("Usage: futago [DIR...]\n", 0), 0u) << e.out;
    EXPECT_EQ(e.err, "");
  }
  for (const char* option : {"--version", "-V"}) {
    EarlyExit v = ends({option}, {});
    EXPECT_EQ(v.status, 0) << option;
    // regex_match has to cover the whole output, so nothing may follow the version and its
    // newline.
    EXPECT_TRUE(std::regex_match(v.out, std::regex("futago [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << v.out;
    EXPECT_EQ(v.err, "");
  }
}

TEST_F(SettingsTest, UnknownOptionGivesTheUsageOnStderrAndStatus2) {
  // The short forms are -h and -V alone: neither a lower-case -v nor a
  // bundle of letters.
  for (const char* option : {"--bogus", "-v", "-hV"}) {
    EarlyExit e = ends({a(), option}, {});
    EXPECT_EQ(e.status, 2) << option;
    EXPECT_EQ(e.out, "");
    // The message names the offending option, not the valid DIR before it, and the usage follows
    // on the next line.
    EXPECT_EQ(e.err.rfind(std::string("futago: unknown option ") + option + "\nUsage: futago [DIR...]\n", 0), 0u)
        << e.err;
  }
}

// A one-line message, and nothing on stdout.
void expect_refused(const EarlyExit& e, int status, const std::string& message) {
  EXPECT_EQ(e.status, status) << message;
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "futago: " + message + "\n");
}

TEST_F(SettingsTest, DirsThatCannotBeDrivesEndWithStatus2) {
  // One more than the letters from C to Z.
  std::vector<std::string> many(25, a());
  expect_refused(ends(many, {}), 2, "at most 24 directories (C: to Z:), 25 given");
  const std::string missing = tree.path("missing");
  const std::string file = tree.path("file");
  // "-" alone is a DIR, and so is every argument after "--".
  for (const std::string& dir : {missing, file, std::string(), std::string("-")}) {
    // A good DIR comes first, so the message must pick out the one that fails.
    expect_refused(ends({a(), dir}, {}), 2, dir + " is not a readable directory");
  }
  // Without the "--" this argument would print the help and end with status 0.
  expect_refused(ends({"--", "--help"}, {}), 2, "--help is not a readable directory");
  if (geteuid() != 0) {  // the superuser reads every directory
    // Mode 0300 leaves the owner write and search permission but not read, so the directory exists
    // and still cannot be listed.
    tree.chmod("b", 0300);
    expect_refused(ends({b()}, {}), 2, b() + " is not a readable directory");
  }
}

TEST_F(SettingsTest, BadEnvironmentEndsWithStatus1) {
  const std::string missing = tree.path("missing");
  struct Case {
    std::string entry;
    std::string message;
  };
  // The drive names fail for having two letters, none, a small letter or a digit, each told apart
  // from a well-formed name whose directory is bad. 1073741825 is just one above the largest size
  // taken.
  const Case cases[] = {
      {"FUTAGO_DRIVE_CD=" + a(), "FUTAGO_DRIVE_CD is not a drive setting (FUTAGO_DRIVE_ and one letter, A to Z)"},
      {"FUTAGO_DRIVE_=" + a(), "FUTAGO_DRIVE_ is not a drive setting (FUTAGO_DRIVE_ and one letter, A to Z)"},
      {"FUTAGO_DRIVE_d=" + a(), "FUTAGO_DRIVE_d is not a drive setting (FUTAGO_DRIVE_ and one letter, A to Z)"},
      {"FUTAGO_DRIVE_1=" + a(), "FUTAGO_DRIVE_1 is not a drive setting (FUTAGO_DRIVE_ and one letter, A to Z)"},
      {"FUTAGO_DRIVE_D=" + missing, "FUTAGO_DRIVE_D=" + missing + " is not a readable directory"},
      {"FUTAGO_DRIVE_D=" + tree.path("file"), "FUTAGO_DRIVE_D=" + tree.path("file") + " is not a readable directory"},
      {"FUTAGO_DRIVE_D=", "FUTAGO_DRIVE_D= is not a readable directory"},
      {"FUTAGO_EMS_KB=lots", "FUTAGO_EMS_KB=lots is not a size in KiB (a whole number up to 1073741824, 0 for no expanded memory)"},
      {"FUTAGO_EMS_KB=1073741825", "FUTAGO_EMS_KB=1073741825 is not a size in KiB (a whole number up to 1073741824, 0 for no expanded memory)"},
      {"FUTAGO_COLOURS=dos", "FUTAGO_COLOURS=dos is not a colour setting (terminal for the terminal's own; unset or empty for the DOS colours)"},
  };
  for (const Case& c : cases) {
    // A DIR does not excuse a bad setting, even for the letter it takes.
    expect_refused(ends({a()}, {"HOME=/root", c.entry}), 1, c.message);
  }
  // A DIR that cannot be a drive is told first.
  expect_refused(ends({missing}, {"FUTAGO_DRIVE_CD=x"}), 2, missing + " is not a readable directory");
}

TEST_F(SettingsTest, ExpandedMemoryAndColours) {
  struct Case {
    std::vector<std::string> env;
    long ems_kib;
    ColourMode colours;
  };
  // Without settings there are 32768 KiB and eight colours. COLORTERM outranks TERM, and
  // FUTAGO_COLOURS=terminal outranks COLORTERM, while an empty FUTAGO_COLOURS counts as unset and
  // lets COLORTERM decide. 1073741824, which is 1L << 30, is the largest size and is still
  // accepted.
  const Case cases[] = {
      {{}, 32768, ColourMode::kEight},
      {{"FUTAGO_EMS_KB=0", "TERM=xterm-256color"}, 0, ColourMode::kPalette256},
      {{"FUTAGO_EMS_KB=1073741824", "COLORTERM=truecolor", "TERM=xterm-256color"}, 1L << 30, ColourMode::kTrueColour},
      {{"FUTAGO_COLOURS=terminal", "COLORTERM=truecolor"}, 32768, ColourMode::kTerminal},
      {{"FUTAGO_COLOURS=", "COLORTERM=24bit"}, 32768, ColourMode::kTrueColour},
  };
  for (const Case& c : cases) {
    RunSettings r = runs({}, c.env);
    EXPECT_EQ(r.ems_kib, c.ems_kib);
    EXPECT_EQ(r.colours, c.colours);
  }
}

}  // namespace
