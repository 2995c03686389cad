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

// As "%-13s:" cut after its 12th byte: the colon never reaches the record.
void make_name_field(const dos::FindData& entry, char field[kNameFieldBytes]) {
  size_t n = strnlen(entry.name, kNameFieldBytes - 1);
  memcpy(field, entry.name, n);
  memset(field + n, ' ', kNameFieldBytes - 1 - n);
  field[kNameFieldBytes - 1] = '\0';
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
  show_compared_dir(kSource, source_dir);
  show_compared_dir(kTarget, target_dir);
}

void show_compared_dir(int side, int d) { draw_dir_window(side, d, kPaneRows); }
