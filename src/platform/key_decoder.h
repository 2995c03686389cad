// Turns the bytes a terminal sends for keys into BIOS keystrokes (PC scan
// code and character code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/machine.h"

namespace platform {

class KeyDecoder {
 public:
  void feed(const uint8_t* bytes, size_t n);
  // True when the bytes so far may still be the start of a longer sequence
  // (a lone ESC, a partial escape sequence).
  bool pending() const;
  // The escape time has passed: a lone ESC becomes Esc, a partial sequence
  // is dropped.
  void timeout();
  bool next(Keystroke& out);
  void clear();

 private:
  std::string buffer_;
  std::deque<Keystroke> keys_;
};

}  // namespace platform
