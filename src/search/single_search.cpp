#include "search/single_search.h"

#include <cstring>

#include "app/shared_state.h"
#include "search/cross_search.h"
#include "search/pair_table.h"

namespace {

char source_path[kFilePathBytes];
char target_path[kFilePathBytes];

bool same_path(int i, int j) {
  build_file_path(kSource, i, source_path, sizeof source_path);
  build_file_path(kTarget, j, target_path, sizeof target_path);
  return strcmp(source_path, target_path) == 0;
}

// Every group of identical files is recorded once, as its first member with
// each of the others; the test follows the comparison.
void record_if_new(int i, int j) {
  char source_name[kNameFieldBytes];
  char target_name[kNameFieldBytes];
  read_name_field(kSource, i, source_name);
  read_name_field(kTarget, j, target_name);
  if (!pair_already_listed(pair_count, source_name, target_name)) record_candidates(i, j);
}

void compare_single(int s, int t) {
  int counts[2];
  begin_directory_pair(s, t, counts);
  char source_size[kSizeTextBytes + 1];
  char target_size[kSizeTextBytes + 1];
  for (int i = 0; i < counts[kSource]; ++i) {
    read_size_text(kSource, i, source_size);
    show_busy_marks(i + 1);
    for (int j = 0; j < counts[kTarget]; ++j) {
      show_busy_marks(j + 1);
      read_size_text(kTarget, j, target_size);
      if (strcmp(source_size, target_size) != 0) continue;
      if (same_path(i, j)) continue;
      if (candidates_identical(i, j) && pair_count < kMaxPairs) record_if_new(i, j);
    }
  }
}

}  // namespace

void search_single_dir() { search_marked_directories(compare_single); }

int pair_already_listed(int16_t count, const char* source_name, const char* target_name) {
  char listed_source[kNameFieldBytes];
  char listed_target[kNameFieldBytes];
  for (int k = 0; k < count; ++k) {
    read_pair_name(kSource, k, listed_source);
    read_pair_name(kTarget, k, listed_target);
    if (strcmp(target_name, listed_source) == 0 || strcmp(source_name, listed_target) == 0) return 1;
  }
  return 0;
}
