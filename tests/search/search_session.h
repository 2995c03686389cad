// Searches run inside a session of futago on the scripted machine: the
// start-up and the scan of drive C have happened, the main screen waits for
// its first key, and the test's body sets marks, runs a search and reads the
// pair table there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scripted_machine.h"

namespace test {

struct FoundPair {
  std::string source;  // NameField text without its blank fill
  std::string target;
  std::string size;
  int source_dir;
  int target_dir;
  bool operator==(const FoundPair&) const = default;
};

struct DirEntry {
  std::string name;
  uint8_t attr;
};

// Runs futago on the machine and calls body at the main screen's first wait
// for a key; the run ends after it.
void at_main_screen(platform::ScriptedMachine& m, const std::function<void()>& body);

// The rest is called inside body.

// Number of the directory with this DOS path ("C:\SRC") in the side's list,
// -1 when the list holds none.
int dir_number(int side, const std::string& dos_path);
// Marks that directory on the side.
void mark(int side, const std::string& dos_path);
// The side lists drive D: instead, freshly scanned, as a drive change does.
void switch_to_drive_d(int side);
// Every pair of the table.
std::vector<FoundPair> pair_table();
// The files of a directory in the order of the machine's directory search.
std::vector<DirEntry> search_order(const std::string& dos_dir);

std::string trim_fill(const std::string& name_field);
// Times a text occurs in the console's byte stream.
int occurrences(const std::string& haystack, const std::string& needle);
// Times the text (UTF-8) came as the newest message line under the side's
// pane: each message is written on row 22, its older lines move up.
int announced(const platform::ScriptedMachine& m, int side, const std::string& text);

}  // namespace test
