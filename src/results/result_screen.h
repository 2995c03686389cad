// The result screen: the pair table in two panes, marks for deletion.
#pragma once

#include <cstdint>

#include "search/pair_table.h"
#include "state/shared_state.h"

extern int16_t result_side;
extern int16_t result_cursor;
extern int16_t result_top;
// One flag per pair and side: 1 = that copy is marked for deletion.
extern uint8_t delete_mark[2][kMaxPairs];

// mode: the search that found the pairs, which G repeats.
void run_result_screen(SearchMode mode);
void draw_result_lists();
// The machine learns which copy (side 0 source, 1 target) of pair p the
// cursor or the deletion prompt is on, the pair's other copy and where the
// pair stands in the list: an 8.3 name may be an alias.
void focus_on_copy(int p, int side);
