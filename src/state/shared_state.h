// The program's shared state: the few globals that several subsystems read
// and write, below all of them. Everything here lives for the whole run and
// is set afresh by the start-up (app/startup.cpp).
#pragma once

#include <cstdint>

#include "streams/streams.h"

constexpr int kMaxDirectories = 1024;
constexpr int kSource = 0;  // left pane
constexpr int kTarget = 1;  // right pane

// One per side: which drive it lists and the window onto its directory list.
struct PaneState {
  char drive[3];           // "C:" and NUL
  int16_t count;           // directories in the side's list, 1 to 1024
  int16_t top;             // list index on the pane's first row
  int16_t cursor;          // list index under the cursor
  uint8_t marks[kMaxDirectories];  // 1 marked, 0 not
};

extern PaneState pane[2];
extern int16_t current_side;  // the side whose pane has the focus
extern char start_drive[3];
// The records of the file name and pair streams.
constexpr int kNameFieldBytes = 13;  // 12 blank-filled, then NUL
constexpr int kSizeTextBytes = 10;

// The nine record streams besides the pair table's, created once at
// start-up.
extern StreamHandle catalogue_stream;
extern StreamHandle dir_path_stream[2];
extern StreamHandle pane_line_stream[2];
// A directory's file sizes and names, one record per file. They keep their
// room in the store, which start-up must find, but the searches list the
// files in memory and write them no more.
extern StreamHandle size_text_stream[2];
extern StreamHandle file_name_stream[2];
