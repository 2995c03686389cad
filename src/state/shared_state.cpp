#include "state/shared_state.h"

PaneState pane[2];
int16_t current_side;
uint8_t last_key;
SearchMode search_mode;
char start_drive[3];
char chosen_drive[3];
ScreenPoint pane_origin[2];
ScreenPoint result_origin[2];
char tree_bar[3];
char tree_branch[3];
char tree_last[3];
StreamHandle catalogue_stream;
StreamHandle dir_path_stream[2];
StreamHandle pane_line_stream[2];
StreamHandle size_text_stream[2];
StreamHandle file_name_stream[2];
