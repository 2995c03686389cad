// The drive change dialog over the focused pane.
#pragma once

// The dialog's result: drive letter, colon and NUL.
extern char chosen_drive[3];

void choose_drive();
