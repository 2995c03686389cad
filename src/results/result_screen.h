// The result screen: the pair table in two panes, marks for deletion.
#pragma once

#include <cstdint>

#include "search/marked_search.h"

// mode: the search that found the pairs, which G repeats.
void run_result_screen(SearchMode mode);
