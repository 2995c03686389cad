// Turns the bytes a terminal sends for keys into BIOS keystrokes (PC scan
// code and character code). What a terminal sends that is no key (its
// replies, mouse reports, pastes, non-ASCII text) is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/machine.h"

namespace platform {

class KeyDecoder {
 public:
  // The longest escape sequence kept while waiting for its end; the rest of
  // a longer one is dropped as it arrives, so the decoder never holds more
  // than this. A terminal string (OSC, DCS, APC, PM, SOS) and a bracketed
  // paste are dropped as they arrive, up to their end however long they
  // are, and so are never held.
  static constexpr size_t kMaxSequence = 32;

  // What the bytes being read belong to.
  enum class Mode { kKeys, kString, kLongSequence, kPaste };

  void feed(const uint8_t* bytes, size_t n);
  // True when the bytes so far may still be the start of a longer sequence
  // (a lone ESC, a partial escape sequence, part of a UTF-8 character).
  bool pending() const;
  // True when the escape time passing before more input would decide
  // something: a lone ESC is Esc, part of a character or of a mouse report
  // is dropped. A partial escape sequence waits for its end however late it
  // comes, so that a reply split across reads never reads as typed keys.
  bool timeout_pending() const;
  // How many bytes wait for the rest of their sequence (at most kMaxSequence).
  size_t pending_bytes() const;
  // The escape time has passed: see timeout_pending. The ESC taken for Esc
  // (or for the end of a terminal string) still begins a sequence or string
  // with the byte after it, if that is one of [ O ] P _ ^ X, however late it
  // comes; after a string, a \ still completes its terminator.
  void timeout();
  bool next(Keystroke& out);
  // Forgets the keys, and every key the bytes fed so far begin: a sequence,
  // string or paste in progress stays in progress, so that the rest of it,
  // arriving after the flush, is still no key.
  void clear();

 private:
  // Turns every complete key at the front of buffer_ into a keystroke.
  void decode(bool at_timeout);

  std::string buffer_;
  std::deque<Keystroke> keys_;
  Mode mode_ = Mode::kKeys;
  std::string paste_end_;  // what ends the paste in progress
  size_t discard_ = 0;     // the bytes of buffer_ fed before the last clear
  // A lone ESC that the escape timeout took for Esc, or for the end of a
  // terminal string, was the last byte read.
  enum class AfterEscape { kNone, kKey, kStringEnd };
  AfterEscape after_escape_ = AfterEscape::kNone;
};

}  // namespace platform
