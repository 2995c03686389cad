/*
 * Defines the shared globals without initialisers, so stream handles begin as 0, not -1.
 */
#include "state/shared_state.h"

PaneState pane[2];
int16_t current_side;
char start_drive[3];
StreamHandle catalogue_stream;
StreamHandle dir_path_stream[2];
StreamHandle pane_line_stream[2];
StreamHandle size_text_stream[2];
StreamHandle file_name_stream[2];
