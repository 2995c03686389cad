/*
 * Starts the shared directory search with true as its argument, and looks up names on opposite
 * sides of recorded pairs.
 */
#include "search/single_search.h"

#include "search/cross_search.h"
#include "search/pair_table.h"
#include "state/shared_state.h"

void search_single_dir() { search_marked_directories(true); }

int pair_already_listed(int16_t count, const char* source_name, const char* target_name) {
  return pairs.listed_as(kSource, count, target_name) || pairs.listed_as(kTarget, count, source_name) ? 1 : 0;
}
