#include "console/keyboard.h"

#include "platform/machine.h"

namespace {

struct ScanKey {
  uint8_t scan;
  uint8_t code;
};

// Every scan code that means something to the program; all others are
// ignored.
constexpr ScanKey kScanKeys[] = {
    {30, 1},   {48, 2},   {46, 3},   {32, 4},   {18, 5},   {33, 6},   {34, 7},
    {35, 8},   {23, 9},   {36, 10},  {37, 11},  {38, 12},  {50, 13},  {49, 14},
    {24, 15},  {25, 16},  {16, 17},  {19, 18},  {31, 19},  {20, 20},  {22, 21},
    {47, 22},  {17, 23},  {45, 24},  {21, 25},  {44, 26},
    {14, kKeyBackspace}, {81, kKeyPageDown}, {73, kKeyPageUp}, {80, kKeyDown},
    {75, kKeyLeft},      {77, kKeyRight},    {72, kKeyUp},     {28, kKeyEnter},
    {57, kKeySpace},     {82, kKeyInsert},   {83, kKeyDelete}, {71, kKeyHome},
    {15, kKeyTab},       {1, kKeyEsc},
};

// DOS hands out an extended keystroke as this byte followed by its scan code.
bool is_extended_prefix(int c) { return c == 0 || c == 0xE0; }

}  // namespace

uint8_t translate_scan_code(uint8_t scan) {
  for (const ScanKey& k : kScanKeys) {
    if (k.scan == scan) return k.code;
  }
  return 0;
}

// The read number goes to the BIOS in AL, which function 10h does not use.
uint8_t read_scan_code(uint8_t /*n*/) { return dos::read_keystroke().scan; }

void flush_keyboard() { dos::flush_keyboard(); }

uint8_t read_key() {
  for (;;) {
    flush_keyboard();
    uint8_t n = 0;
    uint8_t scan;
    do {
      scan = read_scan_code(n);
      n = n == 15 ? 0 : n + 1;
      flush_keyboard();
    } while (scan == 0);
    uint8_t code = n == 1 ? translate_scan_code(scan) : 0;
    if (code != 0) {
      flush_keyboard();
      return code;
    }
  }
}

// Only a key typed once the question is on the screen answers it: what was
// typed before (a key held down, a burst of keys in one read) could answer a
// prompt nobody saw.
int read_answer() {
  flush_keyboard();
  for (;;) {
    int c = dos::read_char();
    if (is_extended_prefix(c)) {
      // The scan code that follows is no answer, whatever letter it matches
      // (F7 would otherwise read as "A").
      dos::read_char();
      continue;
    }
    switch (c) {
      case 'Y': case 'y': return kAnswerYes;
      case 'N': case 'n': return kAnswerNo;
      case 'A': case 'a': return kAnswerAll;
      case 'Q': case 'q': return kAnswerQuit;
      default: break;
    }
  }
}
