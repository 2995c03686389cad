// Keyboard input: key codes by scan code, and the Yes/No/All/Quit reader.
#pragma once

#include <cstdint>

// Key codes (KeyCode): A to Z are 1 to 26.
constexpr uint8_t kKeyD = 4;
constexpr uint8_t kKeyG = 7;
constexpr uint8_t kKeyH = 8;
constexpr uint8_t kKeyL = 12;
constexpr uint8_t kKeyBackspace = 29;
constexpr uint8_t kKeyPageDown = 30;
constexpr uint8_t kKeyPageUp = 31;
constexpr uint8_t kKeyDown = 32;
constexpr uint8_t kKeyLeft = 34;
constexpr uint8_t kKeyRight = 36;
constexpr uint8_t kKeyUp = 38;
constexpr uint8_t kKeyEnter = 40;
constexpr uint8_t kKeySpace = 41;
constexpr uint8_t kKeyInsert = 43;
constexpr uint8_t kKeyDelete = 44;
constexpr uint8_t kKeyHome = 45;
constexpr uint8_t kKeyTab = 47;
constexpr uint8_t kKeyEsc = 99;

// Answers of read_answer.
constexpr int kAnswerYes = 1;
constexpr int kAnswerNo = 2;
constexpr int kAnswerAll = 3;
constexpr int kAnswerQuit = 4;

// Waits for a keystroke that translates and returns its KeyCode.
uint8_t read_key();
// Drops the keys typed so far, then waits for Y, N, A or Q (either case) and
// returns 1, 2, 3 or 4.
int read_answer();
uint8_t read_scan_code(uint8_t n);
void flush_keyboard();
// The KeyCode of a scan code, 0 when it has none.
uint8_t translate_scan_code(uint8_t scan);
