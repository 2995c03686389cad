#include "support/session.h"

#include <gtest/gtest.h>

namespace test {
namespace {

void fail_test(const std::string& what) { ADD_FAILURE() << what; }

// Every test program holds this file (the support library is linked in
// whole), so no scripted run anywhere can end early unnoticed.
const bool steps_left_fail_the_test = [] {
  platform::ScriptedMachine::on_steps_left(fail_test);
  return true;
}();

}  // namespace

platform::ScriptedMachine::Options drive_c(const TempTree& tree) {
  platform::ScriptedMachine::Options o;
  o.drives['C'] = tree.root();
  o.current_dir = tree.root();
  return o;
}

std::vector<platform::Keystroke> keys(std::string_view text) {
  std::vector<platform::Keystroke> out;
  for (char c : text) out.push_back(platform::key_char(c));
  return out;
}

std::string row(const platform::ScriptedMachine& m, int row) { return m.screen().row_text(row); }

std::string text(const platform::ScriptedMachine& m, int column, int row, int width) {
  return m.screen().text(column, row, width);
}

bool cell_colour(const platform::ScriptedMachine& m, int column, int row, int fg, int bg) {
  const platform::Cell& c = m.screen().cell(column, row);
  return c.fg == fg && c.bg == bg;
}

}  // namespace test
