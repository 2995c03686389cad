// What the command line and the environment ask of a run, checked before
// the terminal is touched.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/screen_colours.h"

namespace platform {

struct RunSettings {
  // Drive letter -> host directory: the DIRs from C: on, and the
  // FUTAGO_DRIVE_<L> settings for the letters no DIR took.
  std::map<char, std::string> roots;
  // The first DIR, where the run starts; empty without DIRs: the run starts
  // in the current directory.
  std::string start_dir;
  // The second DIR's letter, which the target pane starts on; 0 with fewer
  // than two DIRs.
  char target_drive = 0;
  long ems_kib = 0;
  ColourMode colours = ColourMode::kEight;
};

// The program ends at once with this status, after printing the texts.
struct EarlyExit {
  int status = 0;
  std::string out;  // for stdout
  std::string err;  // for stderr
};

// args: the command line after the program's name; environment: its
// "NAME=VALUE" entries.
std::variant<RunSettings, EarlyExit> read_settings(const std::vector<std::string>& args,
                                                   const std::vector<std::string>& environment);

}  // namespace platform
