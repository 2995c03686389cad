// The PC keyboard of the US layout: the keystrokes (scan code and character
// code) the BIOS reports for its keys. The terminal's key decoder and the
// scripted machine both take them from here.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace platform {

// The keystroke of an ASCII byte as a terminal sends a key: a letter or
// symbol with or without Shift, Ctrl with a letter, Space, Backspace (BS or
// DEL), Tab, Enter (CR or LF), Esc. Scan code 0 for a byte no key sends.
Keystroke typed_key(uint8_t byte);

constexpr Keystroke kEscKey{1, 27};

// The character of the grey keys.
constexpr uint8_t kGreyKeyChar = 0xE0;

// A grey key or function key under each modifier, as the BIOS reports it.
struct ExtendedKey {
  uint8_t plain, shift, ctrl, alt;
  uint8_t ch;  // with no modifier, Shift or Ctrl; Alt always gives 0
};

constexpr ExtendedKey kUp{72, 72, 141, 152, kGreyKeyChar};
constexpr ExtendedKey kDown{80, 80, 145, 160, kGreyKeyChar};
constexpr ExtendedKey kRight{77, 77, 116, 157, kGreyKeyChar};
constexpr ExtendedKey kLeft{75, 75, 115, 155, kGreyKeyChar};
constexpr ExtendedKey kHome{71, 71, 119, 151, kGreyKeyChar};
constexpr ExtendedKey kEnd{79, 79, 117, 159, kGreyKeyChar};
constexpr ExtendedKey kPageUp{73, 73, 132, 153, kGreyKeyChar};
constexpr ExtendedKey kPageDown{81, 81, 118, 161, kGreyKeyChar};
constexpr ExtendedKey kInsert{82, 82, 146, 162, kGreyKeyChar};
constexpr ExtendedKey kDelete{83, 83, 147, 163, kGreyKeyChar};
// F1 to F12.
constexpr std::array<ExtendedKey, 12> kFunctionKeys = {{
    {59, 84, 94, 104, 0},   {60, 85, 95, 105, 0},   {61, 86, 96, 106, 0},
    {62, 87, 97, 107, 0},   {63, 88, 98, 108, 0},   {64, 89, 99, 109, 0},
    {65, 90, 100, 110, 0},  {66, 91, 101, 111, 0},  {67, 92, 102, 112, 0},
    {68, 93, 103, 113, 0},  {133, 135, 137, 139, 0}, {134, 136, 138, 140, 0},
}};

}  // namespace platform
