// Console output: the byte stream, cursor positioning and the fixed frames.
#pragma once

#include "platform/frame_glyphs.h"

// Frame glyph bytes, shown by the console as line-drawing characters.
constexpr char kGlyphTopLeft = platform::kFrameTopLeft.byte;
constexpr char kGlyphTopRight = platform::kFrameTopRight.byte;
constexpr char kGlyphBottomLeft = platform::kFrameBottomLeft.byte;
constexpr char kGlyphBottomRight = platform::kFrameBottomRight.byte;
constexpr char kGlyphVertical = platform::kFrameVertical.byte;
constexpr char kGlyphHorizontal = platform::kFrameHorizontal.byte;
constexpr char kGlyphDividerLeft = platform::kFrameDividerLeft.byte;
constexpr char kGlyphDividerRight = platform::kFrameDividerRight.byte;
constexpr char kBell = 7;

// Formatted output into the console, as printf.
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void goto_xy(int column, int row);
// The text at (column, row).
void write_at(int column, int row, const char* text);
// A horizontal box edge `width` cells wide at (column, row): a corner at
// each end.
void draw_edge(int column, int row, int width, char left_corner, char right_corner);

void draw_screen_frame();
void draw_pane_frame(int side, int active);
void draw_result_frame(int side, int active);
void draw_main_key_guide();
void draw_result_key_guide();
void draw_report_box();
// The 74-column box lines at column 4 shared by the report box and the help
// box: a horizontal edge between two corners, and a blank line between two
// vertical edges.
void draw_box_edge(int row, char left_corner, char right_corner);
void draw_box_blank_line(int row);
