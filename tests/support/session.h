// Whole sessions of futago on the scripted machine, and what tests read off
// its screen afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "platform/scripted_machine.h"
#include "support/temp_tree.h"

namespace test {

// C: is the tree's root, and the run starts there.
platform::ScriptedMachine::Options drive_c(const TempTree& tree);

// Runs the whole program; the exit status, or kScriptExhausted. Inline, so
// that only the tests that run the program need it linked in.
inline int run_futago(platform::ScriptedMachine& m) { return m.run(futago_main); }

// Each character of `text` as its key (letters, digits, spaces, punctuation).
std::vector<platform::Keystroke> keys(std::string_view text);

// Screen text as UTF-8: a whole row of 80 cells, or `width` cells from
// (column, row).
std::string row(const platform::ScriptedMachine& m, int row);
std::string text(const platform::ScriptedMachine& m, int column, int row, int width);

// True when the cell at (column, row) has these SGR colours (0 = default).
bool cell_colour(const platform::ScriptedMachine& m, int column, int row, int fg, int bg);

}  // namespace test
