#include "search/cross_search.h"

#include <cstdio>
#include <cstring>

#include "catalogue/dir_lists.h"
#include "catalogue/panes.h"
#include "state/shared_state.h"

namespace {

void store_file(int side, int n, const dos::FindData& entry) {
  char field[kNameFieldBytes];
  make_name_field(entry, field);
  stream_seek(file_name_stream[side], n * kNameFieldBytes, 0);
  stream_write(file_name_stream[side], field, kNameFieldBytes);

  char size_text[kSizeTextBytes + 1] = {};
  snprintf(size_text, sizeof size_text, "%llu", static_cast<unsigned long long>(entry.size));
  stream_seek(size_text_stream[side], n * kSizeTextBytes, 0);
  stream_write(size_text_stream[side], size_text, kSizeTextBytes);
}

}  // namespace

void make_name_field(const dos::FindData& entry, char field[kNameFieldBytes]) {
  char formatted[16];
  snprintf(formatted, sizeof formatted, "%-13s:", entry.name);
  memcpy(field, formatted, kNameFieldBytes - 1);
  field[kNameFieldBytes - 1] = '\0';  // the colon never reaches the record
}

void search_cross() { search_marked_directories(false); }

int list_directory(int side, int d) {
  char path[kDirPathBytes];
  read_dir_path(side, d, path, kDirPathBytes);
  return each_listed_file(path, [side](const dos::FindData& entry, int n) { store_file(side, n, entry); });
}

// The user's own cursor and top are never touched: the window is worked out
// here, so the next draw_pane shows the user's view again.
void show_compared_dirs(int source_dir, int target_dir) {
  draw_dir_window(kSource, source_dir, kPaneRows);
  draw_dir_window(kTarget, target_dir, kPaneRows);
}
