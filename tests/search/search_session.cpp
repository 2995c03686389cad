/*
 * Carries a test body into a running futago session and lets it act on the shared state there.
 * Directories are looked up by path in the pane lists and marked by number. Results come back from
 * the pair table or from the machine's console bytes. The lists are filled by the session, so the
 * lookups and marks depend on at_main_screen.
 */
#include "search/search_session.h"

#include <cstring>

#include "app/startup.h"
#include "catalogue/dir_lists.h"
#include "catalogue/tree_scan.h"
#include "platform/machine.h"
#include "search/pair_table.h"
#include "state/shared_state.h"
#include "support/temp_tree.h"

namespace test {

void at_main_screen(platform::ScriptedMachine& m, const std::function<void()>& body) {
  // Queued before the run starts, because the run itself reaches the key wait.
  m.action(body);
  m.run(futago_main);
}

int dir_number(int side, const std::string& dos_path) {
  char path[4096];
  for (int d = 0; d < pane[side].count; ++d) {
    read_dir_path(side, d, path, sizeof path);
    if (dos_path == path) return d;
  }
  return -1;
}

void mark(int side, const std::string& dos_path) {
  int d = dir_number(side, dos_path);
  // An unknown path marks nothing and reports nothing.
  if (d >= 0) pane[side].marks[d] = 1;
}

void switch_to_drive_d(int side) {
  // The scan comes first: the side's list, count and tree lines are then rebuilt in turn.
  scan_tree("D:");
  memcpy(pane[side].drive, "D:", 3);
  build_side_list(side);
  pane[side].count = dir_count(side);
  build_tree_lines(side);
}

std::vector<FoundPair> pair_table() {
  std::vector<FoundPair> out;
  for (int k = 0; k < pairs.count(); ++k) {
    char source[kNameFieldBytes];
    char target[kNameFieldBytes];
    pairs.read_name(kSource, k, source);
    pairs.read_name(kTarget, k, target);
    out.push_back(
        {trim_fill(source), trim_fill(target), pairs.size(k).text, pairs.dir(kSource, k), pairs.dir(kTarget, k)});
  }
  return out;
}

std::vector<DirEntry> search_order(const std::string& dos_dir) {
  std::vector<DirEntry> out;
  dos::FindData f;
  std::string pattern = dos_dir + "\\*.*";
  for (int rc = dos::find_first(pattern.c_str(), 7, f); rc == 0; rc = dos::find_next(f)) {
    out.push_back({f.name, f.attr});
  }
  return out;
}

std::string trim_fill(const std::string& name_field) {
  std::string s = name_field;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int occurrences(const std::string& haystack, const std::string& needle) {
  int n = 0;
  // Steps by one byte, so overlapping hits count: "aa" occurs twice in "aaa".
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

int announced(const platform::ScriptedMachine& m, int side, const std::string& text) {
  std::string line = sjis(text);
  // Blank fill to 34 bytes keeps a longer message that merely begins with the text from matching.
  line.resize(34, ' ');
  return occurrences(m.output(), (side == kSource ? "\x1b[22;5H" : "\x1b[22;43H") + line);
}

}  // namespace test
