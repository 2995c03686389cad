// The frame glyphs: control bytes that the DOS/V console shows as
// line-drawing characters. The program writes the bytes, the console device
// shows the characters, and the terminal is sent them (outside UTF-8 as
// letters of the DEC line-drawing set).
#pragma once

#include <cstdint>

namespace platform {

struct FrameGlyph {
  char byte;         // as the program writes it
  const char* utf8;  // the character shown
  char dec_letter;   // the same character in the DEC line-drawing set
};

inline constexpr FrameGlyph kFrameTopLeft{1, "┌", 'l'};
inline constexpr FrameGlyph kFrameTopRight{2, "┐", 'k'};
inline constexpr FrameGlyph kFrameBottomLeft{3, "└", 'm'};
inline constexpr FrameGlyph kFrameBottomRight{4, "┘", 'j'};
inline constexpr FrameGlyph kFrameVertical{5, "│", 'x'};
inline constexpr FrameGlyph kFrameHorizontal{6, "─", 'q'};
inline constexpr FrameGlyph kFrameDividerRight{23, "┤", 'u'};
inline constexpr FrameGlyph kFrameDividerLeft{25, "├", 't'};

inline constexpr FrameGlyph kFrameGlyphs[] = {
    kFrameTopLeft,     kFrameTopRight,   kFrameBottomLeft,   kFrameBottomRight,
    kFrameVertical,    kFrameHorizontal, kFrameDividerRight, kFrameDividerLeft,
};

// The glyph that byte b is, nullptr for any other byte.
constexpr const FrameGlyph* frame_glyph(uint8_t b) {
  for (const FrameGlyph& g : kFrameGlyphs) {
    if (static_cast<uint8_t>(g.byte) == b) return &g;
  }
  return nullptr;
}

}  // namespace platform
