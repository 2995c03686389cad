// Reading a side's directory list and pane lines during a scripted session
// (inside an action step, while the program's streams exist).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/dir_lists.h"
#include "catalogue/tree_scan.h"
#include "platform/console_device.h"
#include "platform/cp932.h"
#include "state/shared_state.h"
#include "streams/streams.h"

namespace test {

// The 34 raw bytes of pane line k of the side.
inline std::string pane_line(int side, int k) {
  char raw[kDisplayLineBytes];
  stream_seek(pane_line_stream[side], kDisplayLineBytes * k, 0);
  stream_read(pane_line_stream[side], raw, kDisplayLineBytes);
  return std::string(raw, kDisplayLineBytes);
}

// Raw line bytes as the console shows them, as UTF-8 (glyphs included).
inline std::string shown(const std::string& raw) {
  platform::ConsoleDevice device;
  device.feed(raw.data(), raw.size());
  return device.text(1, 1, static_cast<int>(raw.size()));
}

inline std::string shown_line(int side, int k) { return shown(pane_line(side, k)); }

// The side's directory paths in list order, as UTF-8.
inline std::vector<std::string> side_paths(int side) {
  std::vector<std::string> out;
  static char path[kMaxPathBytes + 1];
  for (int d = 0; d < dir_count(side); ++d) {
    read_dir_path(side, d, path, sizeof path);
    out.push_back(platform::cp932_to_utf8(path));
  }
  return out;
}

// Cells a UTF-8 text takes on the console: one per ASCII character, frame
// glyph or half-width katakana, two per other character.
inline int cells(const std::string& utf8) {
  static const std::string kGlyphs = "┌┐└┘│─├┤";
  int n = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::string c = utf8.substr(i, len);
    bool half_kana = len == 3 && c >= "\uFF61" && c <= "\uFF9F";
    n += (len == 1 || half_kana || kGlyphs.find(c) != std::string::npos) ? 1 : 2;
    i += len;
  }
  return n;
}

// Text padded with blanks to the 34 cells of a pane line.
inline std::string padded(const std::string& utf8) {
  std::string out = utf8;
  for (int k = cells(utf8); k < kDisplayLineBytes; ++k) out += ' ';
  return out;
}

inline int index_of(const std::vector<std::string>& v, const std::string& s) {
  auto it = std::find(v.begin(), v.end(), s);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

}  // namespace test
