// Helpers for whole sessions that reach the result screen: marking
// directories on the main screen, reading the pair lists and the directory
// windows, and the order in which the directory search yields names.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_drives.h"
#include "platform/scripted_machine.h"
#include "support/session.h"
#include "support/temp_tree.h"

namespace rs {

using platform::Keystroke;
using platform::ScriptedMachine;

constexpr int kListRow = 11;
constexpr int kColumn[2] = {5, 43};

// Names (UTF-8) that the directory search yields for a DOS directory of
// drive C, in its order: subdirectories with attr 16, files with attr 7.
inline std::vector<std::string> listing(const test::TempTree& tree, const std::string& dos_dir,
                                        bool directories) {
  platform::HostDrives drives({{'C', tree.root()}}, tree.root());
  std::vector<std::string> out;
  std::string pattern = dos_dir + "\\*.*";
  platform::FindData f;
  uint8_t attr = directories ? platform::kAttrDirectory : 7;
  for (int rc = drives.find_first(pattern.c_str(), attr, f); rc == platform::kDosOk;
       rc = drives.find_next(f)) {
    std::string name = f.name;
    if (name == "." || name == "..") continue;
    if (directories != ((f.attr & platform::kAttrDirectory) != 0)) continue;
    out.push_back(name);
  }
  return out;
}

// On the focused main-screen pane, with its cursor on the root: marks the
// directories (ascending list numbers). Space marks and moves down.
inline void mark(std::vector<Keystroke>& k, const std::vector<int>& dirs) {
  int cursor = 0;
  for (int d : dirs) {
    for (; cursor < d; ++cursor) k.push_back(platform::key_down());
    k.push_back(platform::key_space());
    ++cursor;
  }
}

// Marks source and target directories, gives the focus back to the source
// pane and starts the search.
inline std::vector<Keystroke> search_keys(const std::vector<int>& source,
                                          const std::vector<int>& target) {
  std::vector<Keystroke> k;
  mark(k, source);
  k.push_back(platform::key_tab());
  mark(k, target);
  k.push_back(platform::key_tab());
  k.push_back(platform::key_char('g'));
  return k;
}

// A pair line as the screen shows it.
inline std::string pair_text(const std::string& name, size_t size, bool marked) {
  char line[64];
  snprintf(line, sizeof line, "%s%-14s [%10zu Byte]", marked ? "◎" : "  ", name.c_str(), size);
  return line;
}

// Row i (0-11) of a side's pair list.
inline std::string list_row(const ScriptedMachine& m, int side, int i) {
  return test::text(m, kColumn[side], kListRow + i, 34);
}

inline int bg(const ScriptedMachine& m, int side, int row) {
  return m.screen().cell(kColumn[side], row).bg;
}
inline int fg(const ScriptedMachine& m, int side, int row) {
  return m.screen().cell(kColumn[side], row).fg;
}

// The list row (0-11) of the focused pane's cursor, -1 when none stands out.
inline int cursor_row(const ScriptedMachine& m, int side) {
  for (int i = 0; i < 12; ++i) {
    int b = bg(m, side, kListRow + i);
    if (b == 43 || b == 45) return i;
  }
  return -1;
}

inline bool on_result_screen(const ScriptedMachine& m) {
  return test::row(m, 2).find("検索元側重複ファイル") != std::string::npos;
}
inline bool on_main_screen(const ScriptedMachine& m) {
  return test::row(m, 2).find("検索元ディレクトリ") != std::string::npos;
}

// The deletion prompt's question on row 9 of the report box.
inline bool prompt_shown(const ScriptedMachine& m) {
  return test::row(m, 9).find("このファイルを削除しますか？") != std::string::npos;
}

}  // namespace rs
