// The console device and the painter over any program output:
// - a write fed whole leaves the same cells, cursor, modes, bells and
//   generation as the same bytes fed one by one (the device remembers
//   repeated writes and applies them from memory; the writes come twice so
//   that it does);
// - what the painter sends the terminal is UTF-8 whose only control
//   characters are BEL and the ESC of its own cursor, colour, clear and
//   mode sequences: nothing the program writes reaches the terminal as a
//   control.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "check.h"
#include "platform/console_device.h"
#include "platform/terminal.h"

namespace {

using platform::ConsoleDevice;
using platform::Painter;

static_assert(std::has_unique_object_representations_v<platform::Cell>, "cells compare as bytes");

void expect_same(const ConsoleDevice& whole, const ConsoleDevice& bytewise, const std::string& write) {
  for (int row = 1; row <= ConsoleDevice::kRows; ++row) {
    // A row's cells lie side by side and are bytes only: a row that compares
    // equal whole needs no look at each cell (this runs millions of times).
    if (std::memcmp(&whole.cell(1, row), &bytewise.cell(1, row), sizeof(platform::Cell) * ConsoleDevice::kColumns) == 0) {
      continue;
    }
    for (int column = 1; column <= ConsoleDevice::kColumns; ++column) {
      fuzz::check(whole.cell(column, row) == bytewise.cell(column, row),
                  "a write fed whole leaves the cells as fed byte by byte", [&] {
                    return "cell " + std::to_string(column) + "," + std::to_string(row) + " after " +
                           fuzz::escaped(write);
                  });
    }
  }
  bool same = whole.cursor_column() == bytewise.cursor_column() && whole.cursor_row() == bytewise.cursor_row() &&
              whole.cursor_hidden() == bytewise.cursor_hidden() &&
              whole.bottom_line_off() == bytewise.bottom_line_off() && whole.bells() == bytewise.bells() &&
              whole.generation() == bytewise.generation();
  fuzz::check(same, "a write fed whole leaves cursor, modes, bells and generation as fed byte by byte",
              [&] { return fuzz::escaped(write); });
}

// The length of the UTF-8 character at out[i], 0 when there is none.
size_t utf8_length(const std::string& out, size_t i) {
  unsigned char b = static_cast<unsigned char>(out[i]);
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > out.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// ESC [, parameters (digits, ';', '?'), and one of the painter's finals.
size_t painter_sequence_length(const std::string& out, size_t i) {
  if (i + 1 >= out.size() || out[i + 1] != '[') return 0;
  size_t k = i + 2;
  while (k < out.size() && ((out[k] >= '0' && out[k] <= '9') || out[k] == ';' || out[k] == '?')) ++k;
  if (k >= out.size()) return 0;
  std::string finals = "HmJhl";
  return finals.find(out[k]) == std::string::npos ? 0 : k + 1 - i;
}

void expect_only_safe_controls(const std::string& out) {
  for (size_t i = 0; i < out.size();) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    auto at = [&] { return "at byte " + std::to_string(i) + " of " + fuzz::escaped(out.substr(i > 16 ? i - 16 : 0, 48)); };
    if (b == 0x1B) {
      size_t n = painter_sequence_length(out, i);
      fuzz::check(n > 0, "every ESC the painter sends begins one of its own sequences", at);
      i += n;
    } else if (b == 0x07 || (b >= 0x20 && b < 0x7F)) {
      ++i;
    } else {
      fuzz::check(b >= 0x80, "the painter sends no control byte but ESC and BEL", at);
      size_t n = utf8_length(out, i);
      fuzz::check(n > 0, "the painter sends UTF-8", at);
      bool c1 = n == 2 && b == 0xC2 && static_cast<unsigned char>(out[i + 1]) < 0xA0;  // U+0080-U+009F
      fuzz::check(!c1, "the painter sends no C1 control", at);
      i += n;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  std::vector<std::string> writes;
  while (data.remaining_bytes() > 0 && writes.size() < 32) {
    writes.push_back(data.ConsumeRandomLengthString(400));
  }
  ConsoleDevice whole;
  ConsoleDevice bytewise;
  Painter painter;
  Painter small;
  const platform::TerminalSize screen{80, 25};
  for (int round = 0; round < 2; ++round) {
    for (const std::string& w : writes) {
      whole.feed(w.data(), w.size());
      for (char c : w) bytewise.feed(&c, 1);
      expect_same(whole, bytewise, w);
      expect_only_safe_controls(painter.paint(whole, screen));
    }
    // A full paint, and the message a terminal too small gets.
    painter.invalidate();
    expect_only_safe_controls(painter.paint(whole, screen));
    expect_only_safe_controls(small.paint(whole, platform::TerminalSize{40, 10}));
  }
  return 0;
}
