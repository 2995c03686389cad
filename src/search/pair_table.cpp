#include "search/pair_table.h"

#include <cstdio>

#include "app/shared_state.h"
#include "catalogue/panes.h"

int16_t pair_count;
PairDirs pair_dirs[kMaxPairs];

namespace {

void announce(int side, const char* name, const char* size_text) {
  char text[64];
  snprintf(text, sizeof text, "%-8s [ %10s Byte ]", name, size_text);
  text[34] = '\0';
  pane_message(side, text);
}

}  // namespace

void record_pair(const char* source_name, const char* target_name, const char* size_text,
                 int source_dir, int target_dir) {
  int32_t k = pair_count;
  stream_seek(dup_name_stream[kSource], k * kNameFieldBytes, 0);
  stream_write(dup_name_stream[kSource], source_name, kNameFieldBytes);
  stream_seek(dup_name_stream[kTarget], k * kNameFieldBytes, 0);
  stream_write(dup_name_stream[kTarget], target_name, kNameFieldBytes);
  stream_seek(dup_size_stream, k * kSizeTextBytes, 0);
  stream_write(dup_size_stream, size_text, kSizeTextBytes);
  pair_dirs[k].source = static_cast<int16_t>(source_dir);
  pair_dirs[k].target = static_cast<int16_t>(target_dir);
  ++pair_count;
  announce(kSource, source_name, size_text);
  announce(kTarget, target_name, size_text);
}

void read_pair_name(int side, int k, char out[kNameFieldBytes]) {
  stream_seek(dup_name_stream[side], static_cast<int32_t>(k) * kNameFieldBytes, 0);
  stream_read(dup_name_stream[side], out, kNameFieldBytes);
  out[kNameFieldBytes - 1] = '\0';
}
