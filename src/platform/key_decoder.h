// Turns the bytes a terminal sends for keys into BIOS keystrokes (PC scan
// code and character code). What a terminal sends that is no key (its
// replies, mouse reports, non-ASCII text) is dropped.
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
  // is dropped, so the decoder never holds more than this. A terminal string
  // (OSC, DCS, APC, PM, SOS) is dropped as it arrives, up to its end however
  // long it is, and so is never held.
  static constexpr size_t kMaxSequence = 32;

  void feed(const uint8_t* bytes, size_t n);
  // True when the bytes so far may still be the start of a longer sequence
  // (a lone ESC, a partial escape sequence, part of a UTF-8 character).
  bool pending() const;
  // How many bytes wait for the rest of their sequence (at most kMaxSequence).
  size_t pending_bytes() const;
  // The escape time has passed: a lone ESC becomes Esc (inside a terminal
  // string it ends the string), ESC with one byte becomes Alt with that key,
  // a longer partial sequence is dropped.
  void timeout();
  bool next(Keystroke& out);
  // Forgets the keys and partial sequences; a terminal string in progress
  // stays in progress.
  void clear();

 private:
  // Turns every complete key at the front of buffer_ into a keystroke; at the
  // escape timeout nothing is left waiting.
  void decode(bool at_timeout);

  std::string buffer_;
  std::deque<Keystroke> keys_;
  bool in_string_ = false;
};

}  // namespace platform
