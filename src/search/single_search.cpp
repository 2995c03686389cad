#include "search/single_search.h"

#include "app/shared_state.h"
#include "search/activity_marks.h"
#include "search/cross_search.h"
#include "search/pair_table.h"

namespace {

// Every group of identical files is recorded once, as its first member with
// each of the others; the test follows the comparison.
void record_if_new(int i, int j) {
  if (!pair_already_listed(pair_count, name_field(kSource, i), name_field(kTarget, j))) record_candidates(i, j);
}

void compare_single(int s, int t) {
  int counts[2];
  begin_directory_pair(s, t, counts);
  for (int i = 0; i < counts[kSource]; ++i) compare_candidates(i, counts[kTarget], true, record_if_new);
  write_held_marks();
}

}  // namespace

void search_single_dir() { search_marked_directories(compare_single); }

int pair_already_listed(int16_t count, const char* source_name, const char* target_name) {
  return listed_as(kSource, count, target_name) || listed_as(kTarget, count, source_name) ? 1 : 0;
}
