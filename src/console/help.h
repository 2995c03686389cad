// The help box.
#pragma once

constexpr int kHelpMainScreen = 0;
constexpr int kHelpResultScreen = 1;

// Draws the help box for the screen and returns at once.
void show_help(int screen);
