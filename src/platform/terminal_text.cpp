/*
 * Turns console cells and host text into glyphs: bytes in the terminal's codeset together with the
 * number of cells they cover. Cells come through cell_glyph(), which starts from the console's own
 * bytes or their UTF-8 form; host text comes through host_glyphs(), which first replaces controls
 * and bad bytes and then works out each character's width. Frame glyphs depend on the character
 * set in force, which line_drawing() switches for a caller that keeps the state.
 */
#include "platform/terminal_text.h"

#include <strings.h>
#include <wchar.h>

#include <unordered_map>

#include "platform/converter.h"
#include "platform/cp932.h"
#include "platform/frame_glyphs.h"
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A UTF-8 character in the codeset, or nullopt. Both forms hold the
// Microsoft variants of a few signs (～ ∥ － ￠ ￡ ￢) that names made on
// Windows carry, at the places of the common ones.
std::optional<std::string> from_utf8(std::string_view ch, Codeset codeset) {
  if (codeset == Codeset::kShiftJis) return utf8_to_cp932(ch);
  // One converter for each thread, kept between calls instead of being set up for every character.
  thread_local Converter euc_jp("EUC-JP-MS", "UTF-8");
  return euc_jp(ch);
}

std::string question_mark(int cells, Codeset codeset) {
  if (cells == 1) return "?";
  return codeset == Codeset::kShiftJis ? "\x81\x48" : "\xA1\xA9";
}

Glyph double_byte_glyph(const ConsoleDevice& console, int column, int row, Codeset codeset) {
  const Cell& cell = console.cell(column, row);
  const std::string& utf8 = console.cell_utf8(column, row);
  if (codeset == Codeset::kShiftJis) {
    // A pair code page 932 has no character for is shown as the console shows it.
    if (utf8 == "？") return {question_mark(2, codeset), 2};
    return {std::string{static_cast<char>(cell.byte), static_cast<char>(cell.trail)}, 2};
  }
  static std::unordered_map<uint16_t, std::string> euc;
  uint16_t key = static_cast<uint16_t>(cell.byte << 8 | cell.trail);
  auto it = euc.find(key);
  // Filled on first use, with lead 0x82 and trail 0xA0 under key 0x82A0. A failed conversion is
  // kept too, as the two-cell question mark, so the row keeps its width.
  if (it == euc.end()) it = euc.emplace(key, from_utf8(utf8, codeset).value_or(question_mark(2, codeset))).first;
  return {it->second, 2};
}

Glyph single_byte_glyph(uint8_t b, Codeset codeset) {
  // Looked up before the ranges below. The glyph is a letter that draws a line only while the DEC
  // line-drawing set is on, which the last field marks.
  if (const FrameGlyph* g = frame_glyph(b)) return {std::string(1, g->dec_letter), 1, true};
  if (b >= 0x20 && b < 0x7F) return {std::string(1, static_cast<char>(b)), 1};
  bool half_width_kana = b >= 0xA1 && b <= 0xDF;
  if (!half_width_kana) return {"?", 1};
  if (codeset == Codeset::kShiftJis) return {std::string(1, static_cast<char>(b)), 1};
  // EUC-JP puts 0x8E before the same kana byte, so 0xB1 becomes two bytes that still cover one
  // cell.
  return {std::string{'\x8E', static_cast<char>(b)}, 1};
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The characters of host text, controls and bad bytes replaced.
std::vector<char32_t> printable_code_points(std::string_view host) {
  std::vector<char32_t> out;
  while (!host.empty()) {
    char32_t cp = 0;
    size_t n = decode_utf8(host, cp);
    if (n == 0 || is_control(cp)) cp = kReplacement;
    out.push_back(cp);
    // A byte that does not decode is skipped alone, so the loop always moves on and decoding
    // resumes at the next byte.
    host.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

Glyph utf8_glyph(char32_t cp) {
  int width = wcwidth(static_cast<wchar_t>(cp));
  // wcwidth gives -1 for what the current locale cannot print; a width of 0 is passed on for
  // host_glyphs() to deal with.
  if (width < 0) return {encode_utf8(kReplacement), 1};
  return {encode_utf8(cp), width};
}

Glyph other_glyph(char32_t cp, Codeset codeset) {
  if (cp < 0x80) return {std::string(1, static_cast<char>(cp)), 1};
  std::optional<std::string> s = from_utf8(encode_utf8(cp), codeset);
  if (!s) return {"?", 1};
  // Bytes are not cells: half-width kana is one byte in Shift_JIS but two in EUC-JP, led by 0x8E,
  // and covers one cell in both. Anything else longer than a byte counts as two.
  bool narrow = s->size() == 1 || (codeset == Codeset::kEucJp && static_cast<unsigned char>((*s)[0]) == 0x8E);
  return {*s, narrow ? 1 : 2};
}

// The name with '-' and '_' left out, so that "EUC-JP", "eucJP" and
// "EUC_JP" are one.
std::string bare_name(std::string_view name) {
  std::string bare;
  for (char c : name) {
    if (c != '-' && c != '_') bare += c;
  }
  return bare;
}

}  // namespace

std::optional<Codeset> screen_codeset(std::string_view name) {
  struct Known {
    const char* name;
    Codeset codeset;
  };
  static constexpr Known kKnown[] = {
      {"UTF8", Codeset::kUtf8},        {"SHIFTJIS", Codeset::kShiftJis}, {"SJIS", Codeset::kShiftJis},
      {"CP932", Codeset::kShiftJis},   {"WINDOWS31J", Codeset::kShiftJis}, {"EUCJP", Codeset::kEucJp},
      {"EUCJPMS", Codeset::kEucJp},
  };
  // "Shift_JIS" becomes "ShiftJIS" and matches SHIFTJIS, since case is ignored below; a name not
  // in the table gives nullopt.
  std::string bare = bare_name(name);
  for (const Known& k : kKnown) {
    if (strcasecmp(bare.c_str(), k.name) == 0) return k.codeset;
  }
  return std::nullopt;
}

Glyph cell_glyph(const ConsoleDevice& console, int column, int row, Codeset codeset) {
  const Cell& cell = console.cell(column, row);
  // The glyph of the lead cell already covers both columns, so the trail adds nothing.
  if (cell.kind == Cell::kTrail) return {"", 0};
  if (codeset == Codeset::kUtf8) return {console.cell_utf8(column, row), cell.kind == Cell::kLead ? 2 : 1};
  if (cell.kind == Cell::kLead) return double_byte_glyph(console, column, row, codeset);
  return single_byte_glyph(cell.byte, codeset);
}

std::string line_drawing(bool& on, bool wanted) {
  // Bytes come only with a change: three frame glyphs and then a letter need one switch on and one
  // back. The state is updated here, so the caller has to send what is returned.
  if (on == wanted) return "";
  on = wanted;
  return wanted ? "\x1b(0" : "\x1b(B";
}

std::string printable_utf8(std::string_view host) {
  std::string out;
  for (char32_t cp : printable_code_points(host)) out += encode_utf8(cp);
  return out;
}

std::vector<Glyph> host_glyphs(std::string_view host, Codeset codeset) {
  std::vector<Glyph> glyphs;
  for (char32_t cp : printable_code_points(host)) {
    Glyph g = codeset == Codeset::kUtf8 ? utf8_glyph(cp) : other_glyph(cp, codeset);
    // A combining mark joins the glyph before it, so "e" and U+0301 are one glyph of one cell and
    // cannot be parted when a line is shortened.
    if (g.cells == 0 && !glyphs.empty()) {
      glyphs.back().bytes += g.bytes;
    } else {
      // A mark at the very start has nothing to join and becomes a replacement character with a
      // cell of its own.
      if (g.cells == 0) g = {encode_utf8(kReplacement), 1};
      glyphs.push_back(std::move(g));
    }
  }
  return glyphs;
}

}  // namespace platform
