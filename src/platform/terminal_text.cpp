#include "platform/terminal_text.h"

#include <iconv.h>
#include <strings.h>
#include <wchar.h>

#include <unordered_map>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One converter between two character sets, opened once.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // All of `in`, or nothing.
  std::optional<std::string> operator()(std::string_view in) {
    if (!ok()) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[32];
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out;
    size_t dst_left = sizeof out;
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) || src_left != 0) {
      return std::nullopt;
    }
    return std::string(out, sizeof out - dst_left);
  }

 private:
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

// A UTF-8 character in the codeset, or nullopt. Both forms hold the
// Microsoft variants of a few signs (～ ∥ － ￠ ￡ ￢) that names made on
// Windows carry, at the places of the common ones.
std::optional<std::string> from_utf8(std::string_view ch, Codeset codeset) {
  static Converter shift_jis("CP932", "UTF-8");
  static Converter euc_jp("EUC-JP-MS", "UTF-8");
  return codeset == Codeset::kShiftJis ? shift_jis(ch) : euc_jp(ch);
}

// The DEC line-drawing letter of a frame glyph byte, 0 for any other byte.
char dec_letter(uint8_t b) {
  switch (b) {
    case 1: return 'l';
    case 2: return 'k';
    case 3: return 'm';
    case 4: return 'j';
    case 5: return 'x';
    case 6: return 'q';
    case 23: return 'u';
    case 25: return 't';
    default: return 0;
  }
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
  if (it == euc.end()) it = euc.emplace(key, from_utf8(utf8, codeset).value_or(question_mark(2, codeset))).first;
  return {it->second, 2};
}

Glyph single_byte_glyph(uint8_t b, Codeset codeset) {
  if (char letter = dec_letter(b)) return {std::string(1, letter), 1, true};
  if (b >= 0x20 && b < 0x7F) return {std::string(1, static_cast<char>(b)), 1};
  bool half_width_kana = b >= 0xA1 && b <= 0xDF;
  if (!half_width_kana) return {"?", 1};
  if (codeset == Codeset::kShiftJis) return {std::string(1, static_cast<char>(b)), 1};
  return {std::string{'\x8E', static_cast<char>(b)}, 1};
}

// The length of the valid UTF-8 character at the start of s and its code
// point; 0 when s does not start with one (stray or missing continuation
// bytes, overlong forms, surrogates, beyond U+10FFFF).
size_t decode(std::string_view s, char32_t& cp) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = byte(0);
  size_t n;
  unsigned char low = 0x80, high = 0xBF;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    unsigned char c = byte(i);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  return n;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string encode(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The characters of host text, controls and bad bytes replaced.
std::vector<char32_t> printable_code_points(std::string_view host) {
  std::vector<char32_t> out;
  while (!host.empty()) {
    char32_t cp = 0;
    size_t n = decode(host, cp);
    if (n == 0 || is_control(cp)) cp = kReplacement;
    out.push_back(cp);
    host.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

Glyph utf8_glyph(char32_t cp) {
  int width = wcwidth(static_cast<wchar_t>(cp));
  if (width < 0) return {encode(kReplacement), 1};
  return {encode(cp), width};
}

Glyph other_glyph(char32_t cp, Codeset codeset) {
  if (cp < 0x80) return {std::string(1, static_cast<char>(cp)), 1};
  std::optional<std::string> s = from_utf8(encode(cp), codeset);
  if (!s) return {"?", 1};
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
  std::string bare = bare_name(name);
  for (const Known& k : kKnown) {
    if (strcasecmp(bare.c_str(), k.name) == 0) return k.codeset;
  }
  return std::nullopt;
}

Glyph cell_glyph(const ConsoleDevice& console, int column, int row, Codeset codeset) {
  const Cell& cell = console.cell(column, row);
  if (cell.kind == Cell::kTrail) return {"", 0};
  if (codeset == Codeset::kUtf8) return {console.cell_utf8(column, row), cell.kind == Cell::kLead ? 2 : 1};
  if (cell.kind == Cell::kLead) return double_byte_glyph(console, column, row, codeset);
  return single_byte_glyph(cell.byte, codeset);
}

std::string line_drawing(bool& on, bool wanted) {
  if (on == wanted) return "";
  on = wanted;
  return wanted ? "\x1b(0" : "\x1b(B";
}

std::string printable_utf8(std::string_view host) {
  std::string out;
  for (char32_t cp : printable_code_points(host)) out += encode(cp);
  return out;
}

std::vector<Glyph> host_glyphs(std::string_view host, Codeset codeset) {
  std::vector<Glyph> glyphs;
  for (char32_t cp : printable_code_points(host)) {
    Glyph g = codeset == Codeset::kUtf8 ? utf8_glyph(cp) : other_glyph(cp, codeset);
    if (g.cells == 0 && !glyphs.empty()) {
      glyphs.back().bytes += g.bytes;
    } else {
      if (g.cells == 0) g = {encode(kReplacement), 1};
      glyphs.push_back(std::move(g));
    }
  }
  return glyphs;
}

}  // namespace platform
