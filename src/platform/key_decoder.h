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
  // The longest escape sequence kept while waiting for its end; a longer one
  // is dropped, so the decoder never holds more than this.
  static constexpr size_t kMaxSequence = 32;

  void feed(const uint8_t* bytes, size_t n);
  // True when the bytes so far may still be the start of a longer sequence
  // (a lone ESC, a partial escape sequence).
  bool pending() const;
  // How many bytes wait for the rest of their sequence (at most kMaxSequence).
  size_t pending_bytes() const;
  // The escape time has passed: a lone ESC becomes Esc, ESC with one byte
  // becomes Alt with that key, a longer partial sequence is dropped.
  void timeout();
  bool next(Keystroke& out);
  void clear();

 private:
  // Turns every complete key at the front of buffer_ into a keystroke; at the
  // escape timeout nothing is left waiting.
  void decode(bool at_timeout);

  std::string buffer_;
  std::deque<Keystroke> keys_;
};

}  // namespace platform
