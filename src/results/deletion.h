// Deletion of the marked copies after the Yes/No/All/Quit prompt.
#pragma once

#include <cstdint>

// Walks the pair table, asks for each marked copy, deletes, closes the gaps;
// returns the new pair count and leaves result_cursor and result_top at 0.
int16_t delete_marked_copies();
