/*
 * Answers each byte a terminal sends from one table of 128 keystrokes, built on the first call.
 * The letter and symbol tables are spread into it by character code, so typed_key is a plain
 * lookup. An entry no step fills stays zero, which is the answer for a byte without a key.
 */
#include "platform/pc_keyboard.h"

namespace platform {
namespace {

constexpr std::array<uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct SymbolKey {
  char plain, shifted;
  uint8_t scan;
};

constexpr std::array<SymbolKey, 21> kSymbolKeys = {{
    {'`', '~', 41},  {'1', '!', 2},   {'2', '@', 3},   {'3', '#', 4},
    {'4', '$', 5},   {'5', '%', 6},   {'6', '^', 7},   {'7', '&', 8},
    {'8', '*', 9},   {'9', '(', 10},  {'0', ')', 11},  {'-', '_', 12},
    {'=', '+', 13},  {'[', '{', 26},  {']', '}', 27},  {'\\', '|', 43},
    {';', ':', 39},  {'\'', '"', 40}, {',', '<', 51},  {'.', '>', 52},
    {'/', '?', 53},
}};

std::array<Keystroke, 128> make_typed_keys() {
  std::array<Keystroke, 128> keys{};
  for (int i = 0; i < 26; ++i) {
    uint8_t scan = kLetterScan[i];
    keys['a' + i] = {scan, static_cast<uint8_t>('a' + i)};
    keys['A' + i] = {scan, static_cast<uint8_t>('A' + i)};
    keys[1 + i] = {scan, static_cast<uint8_t>(1 + i)};  // Ctrl+letter
  }
  for (const SymbolKey& key : kSymbolKeys) {
    keys[static_cast<uint8_t>(key.plain)] = {key.scan, static_cast<uint8_t>(key.plain)};
    keys[static_cast<uint8_t>(key.shifted)] = {key.scan, static_cast<uint8_t>(key.shifted)};
  }
  // Ctrl with \ ] 6 -, as the BIOS reports them.
  keys[28] = {43, 28};
  keys[29] = {27, 29};
  keys[30] = {7, 30};
  keys[31] = {12, 31};
  keys[' '] = {57, ' '};
  // These entries must come after the letter loop, which has already filled 8, 9, 10 and 13 as
  // Ctrl with H, I, J and M: byte 8 was {35, 8} and becomes {14, 8}.
  keys[8] = keys[127] = {14, 8};
  keys[9] = {15, 9};
  keys[10] = keys[13] = {28, 13};
  keys[27] = kEscKey;
  return keys;
}

}  // namespace

Keystroke typed_key(uint8_t byte) {
  static const std::array<Keystroke, 128> keys = make_typed_keys();
  return byte < keys.size() ? keys[byte] : Keystroke{};
}

}  // namespace platform
