// The terminal's character set, and what it is sent for the console's cells
// and for the host's names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_device.h"

namespace platform {

enum class Codeset {
  kUtf8,
  kShiftJis,  // code page 932: the console's bytes go as they are
  kEucJp,
};

// The codeset a locale names (nl_langinfo(CODESET)); nullopt for one that
// cannot show the screen's Japanese text.
std::optional<Codeset> screen_codeset(std::string_view name);

// One character as the terminal is sent it.
struct Glyph {
  std::string bytes;
  int cells = 1;              // the cells it is meant to cover
  bool line_drawing = false;  // a letter of the DEC line-drawing set
  bool operator==(const Glyph&) const = default;
};

// The character of a console cell (empty bytes and no cells for the second
// cell of a double-byte character). Outside UTF-8 the frame glyphs are drawn
// from the DEC line-drawing set, one cell wide in every terminal, where
// Shift_JIS and EUC-JP have line characters only two cells wide.
Glyph cell_glyph(const ConsoleDevice& console, int column, int row, Codeset codeset);

// The sequence that switches the terminal to or from the line-drawing set,
// "" when `on` already tells where it is; `on` follows.
std::string line_drawing(bool& on, bool wanted);

// Host text with every control character (C0, DEL, C1) and every byte that
// is not part of valid UTF-8 replaced by U+FFFD, so that no name can reach
// the terminal as a sequence or end one.
std::string printable_utf8(std::string_view host);

// Host text as printable_utf8 makes it, one glyph per character in the
// codeset (characters the codeset lacks become "?"). In UTF-8 the cells are
// the C library's character widths for the locale; a character of no width
// joins the one before it.
std::vector<Glyph> host_glyphs(std::string_view host, Codeset codeset);

}  // namespace platform
