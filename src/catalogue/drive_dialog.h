// The drive change dialog over the focused pane.
#pragma once

#include "state/shared_state.h"

// Leaves the user's choice in chosen_drive: a letter's drive, or on Esc the
// focused side's own.
void choose_drive();
