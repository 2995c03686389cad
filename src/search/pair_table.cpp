#include "search/pair_table.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "catalogue/panes.h"
#include "state/shared_state.h"

namespace {

// The names of pairs 0 to indexed - 1 of each side, as a search records
// them, so that the single-directory search's test of every identical pair
// need not read the whole table; -1 when the table changed otherwise and the
// index must be read afresh from the streams.
struct NameIndex {
  int indexed = 0;
  std::unordered_set<std::string> names[2];
};
NameIndex name_index;

void index_names(const char* source_name, const char* target_name) {
  name_index.names[kSource].insert(source_name);
  name_index.names[kTarget].insert(target_name);
  ++name_index.indexed;
}

void reindex(int16_t count) {
  name_index = NameIndex{};
  for (int k = 0; k < count; ++k) {
    char source_name[kNameFieldBytes];
    char target_name[kNameFieldBytes];
    read_pair_name(kSource, k, source_name);
    read_pair_name(kTarget, k, target_name);
    index_names(source_name, target_name);
  }
}

void announce(int side, const char* name, const char* size_text) {
  char text[64];
  snprintf(text, sizeof text, "%-8s [ %10s Byte ]", name, size_text);
  text[34] = '\0';
  pane_message(side, text);
}

}  // namespace

void record_pair(const char* source_name, const char* target_name, const SizeText& size,
                 int source_dir, int target_dir) {
  int32_t k = pair_count;
  stream_seek(dup_name_stream[kSource], k * kNameFieldBytes, 0);
  stream_write(dup_name_stream[kSource], source_name, kNameFieldBytes);
  stream_seek(dup_name_stream[kTarget], k * kNameFieldBytes, 0);
  stream_write(dup_name_stream[kTarget], target_name, kNameFieldBytes);
  stream_seek(dup_size_stream, k * kSizeTextBytes, 0);
  stream_write(dup_size_stream, size.text, kSizeTextBytes);
  pair_dirs[k].source = static_cast<int16_t>(source_dir);
  pair_dirs[k].target = static_cast<int16_t>(target_dir);
  if (k == 0) name_index = NameIndex{};
  if (name_index.indexed == k) {
    index_names(source_name, target_name);
  } else {
    name_index.indexed = -1;
  }
  ++pair_count;
  announce(kSource, source_name, size.text);
  announce(kTarget, target_name, size.text);
}

void read_pair_name(int side, int k, char out[kNameFieldBytes]) {
  stream_seek(dup_name_stream[side], static_cast<int32_t>(k) * kNameFieldBytes, 0);
  stream_read(dup_name_stream[side], out, kNameFieldBytes);
  out[kNameFieldBytes - 1] = '\0';
}

bool listed_as(int side, int16_t count, const char* name) {
  if (name_index.indexed != count) reindex(count);
  return name_index.names[side].count(name) != 0;
}

int pair_already_listed(int16_t count, const char* source_name, const char* target_name) {
  return listed_as(kSource, count, target_name) || listed_as(kTarget, count, source_name) ? 1 : 0;
}
