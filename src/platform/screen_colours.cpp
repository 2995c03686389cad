/*
 * Chooses how colours are told to the terminal and writes the sequence for a console foreground
 * and background. Console codes first become indices 0 to 7 into the VGA table; the mode then
 * decides whether these go out as basic SGR codes, as the nearest palette entries or as 24-bit
 * values. Only the terminal mode passes the console's codes on unchanged.
 */
#include "platform/screen_colours.h"

#include <strings.h>

#include <array>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

// The VGA text colours, in the order of the SGR codes: black, red, green,
// brown (the console's "yellow"), blue, magenta, cyan, light grey.
constexpr uint32_t kVga[8] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500,
                              0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA};
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// The squared distance over the three channels. It is only compared, so no root is needed, and its
// largest value, 3 * 255 * 255, fits an int.
int distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {16, 8, 0}) {
    int c = channel(a, shift) - channel(b, shift);
    d += c * c;
  }
  return d;
}

// Takes 16 to 255 only; a lower index would make the cube offset negative. Index 130 has offset
// 114, so levels 3, 1 and 0: 175, 95, 0.
uint32_t palette_rgb(int index) {
  if (index >= 232) {
    uint32_t grey = static_cast<uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  int cube = index - 16;
  return static_cast<uint32_t>(kCubeLevels[cube / 36]) << 16 |
         static_cast<uint32_t>(kCubeLevels[cube / 6 % 6]) << 8 | static_cast<uint32_t>(kCubeLevels[cube % 6]);
}

// The VGA colour a console code stands for; 0 is the console's default.
int vga_index(int code, int base, int default_index) { return code == 0 ? default_index : code - base; }

std::string rgb_text(uint32_t rgb) {
  return std::to_string(channel(rgb, 16)) + ";" + std::to_string(channel(rgb, 8)) + ";" +
         std::to_string(channel(rgb, 0));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The user's setting goes before what the terminal offers, and an unknown one gives nullopt
// instead of falling through to detection.
std::optional<ColourMode> colour_mode(const char* futago_colours, const char* colorterm, const char* term) {
  if (futago_colours != nullptr && *futago_colours != '\0') {
    if (std::string_view(futago_colours) == "terminal") return ColourMode::kTerminal;
    return std::nullopt;
  }
  if (colorterm != nullptr && (equal_ignoring_case(colorterm, "truecolor") || equal_ignoring_case(colorterm, "24bit"))) {
    return ColourMode::kTrueColour;
  }
  if (term != nullptr && std::strstr(term, "256color") != nullptr) return ColourMode::kPalette256;
  return ColourMode::kEight;
}

int nearest_256(uint32_t rgb) {
  int best = 16;
  for (int index = 17; index < 256; ++index) {
    // Strictly less, so a tie keeps the lower index. 0xAAAAAA ends at 248, grey 168 (distance 12),
    // not at the cube's 175 (distance 75).
    if (distance(palette_rgb(index), rgb) < distance(palette_rgb(best), rgb)) best = index;
  }
  return best;
}

std::string colour_sequence(ColourMode mode, int fg, int bg) {
  int f = vga_index(fg, 30, kLightGrey);
  int b = vga_index(bg, 40, kBlack);
  switch (mode) {
    case ColourMode::kTerminal: {
      // The leading 0 resets both colours, so a default one needs no code of its own: fg 31 with
      // bg 0 gives "0;31".
      std::string s = "\x1b[0";
      if (fg != 0) s += ";" + std::to_string(fg);
      if (bg != 0) s += ";" + std::to_string(bg);
      return s + "m";
    }
    case ColourMode::kEight:
      return "\x1b[0;" + std::to_string(30 + f) + ";" + std::to_string(40 + b) + "m";
    case ColourMode::kPalette256: {
      static const std::array<int, 8> nearest = [] {
        std::array<int, 8> n{};
        for (int k = 0; k < 8; ++k) n[k] = nearest_256(kVga[k]);
        return n;
      }();
      return "\x1b[0;38;5;" + std::to_string(nearest[f]) + ";48;5;" + std::to_string(nearest[b]) + "m";
    }
    case ColourMode::kTrueColour:
      return "\x1b[0;38;2;" + rgb_text(kVga[f]) + ";48;2;" + rgb_text(kVga[b]) + "m";
  }
  return {};
}

}  // namespace platform
