// What the machine is told of the copy in hand, on the result screen and at
// the deletion prompt alike.
#pragma once

// The machine learns which copy (side 0 source, 1 target) of pair p the
// cursor or the deletion prompt is on, the pair's other copy and where the
// pair stands in the list: an 8.3 name may be an alias.
void focus_on_copy(int p, int side);
