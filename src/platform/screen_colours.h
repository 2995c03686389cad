// The colours the terminal is told for the console's SGR codes: a DOS/V
// console's own (the VGA colours, light grey on black by default), or the
// terminal's palette and defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class ColourMode {
  kTerminal,     // SGR 30-37 and 40-47 as the terminal's theme shows them, 0 its defaults
  kEight,        // SGR 30-37 and 40-47, the console's default as light grey (37) on black (40)
  kPalette256,   // the VGA colours as the nearest of the 256-colour cube and grey ramp
  kTrueColour,   // the VGA colours in 24 bits
};

// The mode asked for by FUTAGO_COLOURS ("terminal"; unset or empty: the
// DOS colours) and offered by the terminal (COLORTERM "truecolor" or
// "24bit"; a TERM naming 256 colours). Each argument is the variable's
// value, nullptr when unset. nullopt for a FUTAGO_COLOURS it does not know.
std::optional<ColourMode> colour_mode(const char* futago_colours, const char* colorterm, const char* term);

// The SGR sequence that puts the console's colours fg (0 or 30-37) and bg
// (0 or 40-47) in force.
std::string colour_sequence(ColourMode mode, int fg, int bg);

// The palette index, 16 to 255, of the colour nearest to rgb (0xRRGGBB):
// indices 0-15 are the terminal's own, whatever its theme makes them.
int nearest_256(uint32_t rgb);

}  // namespace platform
