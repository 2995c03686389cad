// Deletion of the marked copies after the Yes/No/All/Quit prompt.
#pragma once

#include <cstdint>

// Walks the pair table, asks for each marked copy, deletes, closes the gaps;
// returns the new pair count.
int16_t delete_marked_copies();
