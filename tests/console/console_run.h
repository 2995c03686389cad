// One console operation run on its own scripted machine, for the console
// tests: no drives, the keys the test scripts.
#pragma once

#include <functional>
#include <string>

#include "platform/scripted_machine.h"

namespace test {

struct ConsoleRun {
  platform::ScriptedMachine machine{platform::ScriptedMachine::Options{}};

  // Runs the operation; the status run() reports (kReturned when it simply
  // returned).
  int run(const std::function<void()>& operation) { return machine.run(operation); }

  std::string text(int column, int row, int width) const {
    return machine.screen().text(column, row, width);
  }
  const platform::Cell& cell(int column, int row) const { return machine.screen().cell(column, row); }
};

// A string of n copies of a UTF-8 character.
inline std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace test
