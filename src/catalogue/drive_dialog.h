// The drive change dialog over the focused pane.
#pragma once

#include "state/shared_state.h"

// A drive letter, colon and NUL.
struct DriveName {
  char text[3];
};

// The user's choice: a letter's drive, or on Esc the focused side's own.
DriveName choose_drive();
