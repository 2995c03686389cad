/*
 * Turns the command line and the environment into one RunSettings, or into an EarlyExit at the
 * first thing it cannot accept. read_settings() checks the arguments first, then the drive
 * settings, the expanded memory and the colours, so with several mistakes only the earliest in
 * that order is reported. Mistakes on the command line end with status 2, those in the environment
 * with 1. Nothing is printed here: the texts go back to the caller.
 */
#include "platform/settings.h"

#include "platform/expanded_memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace platform {
namespace {

constexpr char kDrivePrefix[] = "FUTAGO_DRIVE_";
constexpr char kFirstDirDrive = 'C';
// 24, for C: to Z:.
constexpr int kMaxDirs = 'Z' - kFirstDirDrive + 1;
// 1,073,741,824, which has ten digits; read_ems() limits the length of its text to match.
constexpr long kMaxEmsKib = 1L << 30;

// Printed on stdout for -h, and on stderr after the message about an unknown option.
constexpr char kUsage[] =
    "Usage: futago [DIR...]\n"
    "Finds the files of equal contents between the directories marked in two\n"
    "panes, or inside one directory, and deletes the copies you choose.\n"
    "\n"
    "Each DIR becomes a drive, the first C:, the next D:, and so on up to Z:;\n"
    "futago starts on C:. Without DIR, C: is the current directory.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version and end\n"
    "\n"
    "Keys, settings and limits: man futago\n";

// For refusals without the usage text; the message comes without program name or line end.
EarlyExit refuse(int status, const std::string& message) { return EarlyExit{status, "", "futago: " + message + "\n"}; }

// The value of the first entry of that name, as getenv finds it.
const char* lookup(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment) {
    // The length test comes first so that the character after the name exists; requiring '=' there
    // keeps a longer name from matching. "FUTAGO_EMS_KB=" gives an empty text, not null. The
    // pointer leads into the entry, so it holds only while the environment is unchanged.
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.c_str() + name.size() + 1;
    }
  }
  return nullptr;
}

// A directory needs execute permission as well as read, or its names could be listed but the files
// not reached. stat follows links, so a link to a directory will do.
bool readable_directory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path.c_str(), R_OK | X_OK) == 0;
}

// The DIRs of the command line; an EarlyExit for -h, -V, their long forms, an
// unknown option or DIRs that cannot be drives. "--" ends the options.
std::variant<std::vector<std::string>, EarlyExit> read_args(const std::vector<std::string>& args) {
  // Arguments are taken from left to right and the first that ends the run wins: -h shows the help
  // even beside a missing directory, as directories are checked only after the loop.
  std::vector<std::string> dirs;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      return EarlyExit{0, kUsage, ""};
    } else if (options && (a == "-V" || a == "--version")) {
      return EarlyExit{0, "futago " FUTAGO_VERSION "\n", ""};
    } else if (options && a.size() > 1 && a[0] == '-') {
      return EarlyExit{2, "", "futago: unknown option " + a + "\n" + kUsage};
    } else {
      dirs.push_back(a);
    }
  }
  if (dirs.size() > static_cast<size_t>(kMaxDirs)) {
    return refuse(2, "at most " + std::to_string(kMaxDirs) + " directories (C: to Z:), " +
                         std::to_string(dirs.size()) + " given");
  }
  for (const std::string& dir : dirs) {
    if (!readable_directory(dir)) return refuse(2, dir + " is not a readable directory");
  }
  return dirs;
}

// Every FUTAGO_DRIVE_* entry must name one drive letter and a directory.
std::optional<EarlyExit> read_drives(const std::vector<std::string>& environment, std::map<char, std::string>& roots) {
  // Entries are checked even for a letter that a DIR will take over, so a bad one is refused in
  // any case. A: and B: can be set only here, since the DIRs start at C:.
  const std::string prefix = kDrivePrefix;
  for (const std::string& entry : environment) {
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    size_t equals = entry.find('=');
    std::string name = entry.substr(0, equals);
    // An entry without '=' gets an empty value, which the directory check refuses.
    std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1);
    std::string letter = name.substr(prefix.size());
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') {
      return refuse(1, name + " is not a drive setting (" + prefix + " and one letter, A to Z)");
    }
    if (!readable_directory(value)) return refuse(1, entry + " is not a readable directory");
    // emplace keeps the first of two entries for one letter, the same choice lookup() makes.
    roots.emplace(letter[0], value);
  }
  return std::nullopt;
}

// FUTAGO_EMS_KB: the expanded memory in KiB, 0 for none.
std::optional<EarlyExit> read_ems(const char* text, long& kib) {
  kib = ExpandedMemory::kDefaultKib;
  if (text == nullptr) return std::nullopt;
  std::string value = text;
  // Ten digits at most keep stol within a 64-bit long, where it would otherwise throw; signs,
  // blanks and an empty value are refused too. Leading zeros count towards the ten.
  bool digits = !value.empty() && value.size() <= 10 && value.find_first_not_of("0123456789") == std::string::npos;
  if (digits) kib = std::stol(value);
  // Still needed after the length check: 9999999999 has ten digits but is over the limit.
  if (digits && kib <= kMaxEmsKib) return std::nullopt;
  return refuse(1, "FUTAGO_EMS_KB=" + value + " is not a size in KiB (a whole number up to " +
                       std::to_string(kMaxEmsKib) + ", 0 for no expanded memory)");
}

}  // namespace

std::variant<RunSettings, EarlyExit> read_settings(const std::vector<std::string>& args,
                                                   const std::vector<std::string>& environment) {
  auto dirs = read_args(args);
  if (auto* exit = std::get_if<EarlyExit>(&dirs)) return *exit;
  RunSettings run;
  if (auto exit = read_drives(environment, run.roots)) return *exit;
  const std::vector<std::string>& given = std::get<std::vector<std::string>>(dirs);
  // Must follow read_drives(): the assignment replaces a FUTAGO_DRIVE_ directory for the same
  // letter. The first DIR gets C, the second D, and the limit in read_args() keeps the last at Z.
  for (size_t i = 0; i < given.size(); ++i) run.roots[static_cast<char>(kFirstDirDrive + i)] = given[i];
  // Without DIRs, roots holds just the letters set in the environment; no C: is added here.
  if (!given.empty()) run.start_dir = given[0];
  if (given.size() >= 2) run.target_drive = kFirstDirDrive + 1;
  if (auto exit = read_ems(lookup(environment, "FUTAGO_EMS_KB"), run.ems_kib)) return *exit;
  const char* colours = lookup(environment, "FUTAGO_COLOURS");
  std::optional<ColourMode> mode =
      colour_mode(colours, lookup(environment, "COLORTERM"), lookup(environment, "TERM"));
  if (!mode) {
    // Appends the value as text, so it relies on colour_mode giving no mode only when
    // FUTAGO_COLOURS is set.
    return refuse(1, std::string("FUTAGO_COLOURS=") + colours +
                         " is not a colour setting (terminal for the terminal's own; unset or empty for the DOS colours)");
  }
  run.colours = *mode;
  return run;
}

}  // namespace platform
