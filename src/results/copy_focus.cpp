/*
 * Turns a pair number and a side into the paths of both copies and a text for the pair's place in
 * the list, and hands them to the machine.
 */
#include "results/copy_focus.h"

#include <cstring>
#include <string>

#include "catalogue/dir_lists.h"
#include "console/failure_tally.h"
#include "platform/machine.h"
#include "search/pair_table.h"

namespace {

// The directory's path, a backslash and the name without its blank fill.
void copy_path(int p, int side, char path[kFilePathBytes]) {
  char name[kNameFieldBytes];
  pairs.read_name(side, p, name);
  // Only trailing blanks are cut; a name of nothing but blanks ends up empty.
  for (size_t n = strlen(name); n > 0 && name[n - 1] == ' ';) name[--n] = '\0';
  int n = read_dir_path(side, pairs.dir(side, p), path, kDirPathBytes);
  path[n] = '\\';
  memcpy(path + n + 1, name, strlen(name) + 1);
}

}  // namespace

void focus_on_copy(int p, int side) {
  char path[kFilePathBytes];
  char partner[kFilePathBytes];
  copy_path(p, side, path);
  copy_path(p, 1 - side, partner);
  // p counts from 0, the text from 1: p = 0 in a table of 20 reads "pair 1 of 20".
  std::string place = "pair " + with_thousands(p + 1) + " of " + with_thousands(pairs.count());
  dos::focus_on_pair(path, partner, place.c_str());
}
