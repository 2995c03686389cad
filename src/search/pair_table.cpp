/*
 * Stores each pair under one number k: names and size text as fixed-length records at k times the
 * record length in the streams, directory numbers and marks in arrays. record_pair appends and
 * then announces the pair; removal closes gaps by moving later records down. Name lookups use sets
 * filled from the streams on demand, and changes below the indexed range force those sets to be
 * rebuilt.
 */
#include "search/pair_table.h"

#include <cstdio>

#include "catalogue/panes.h"

PairTable pairs;

void PairTable::reset() {
  name_stream_[kSource] = -1;
  name_stream_[kTarget] = -1;
  size_stream_ = -1;
  count_ = 0;
  for (auto& d : dirs_) d[kSource] = d[kTarget] = 0;
  for (auto& side : marks_) {
    for (uint8_t& m : side) m = 0;
  }
  name_index_ = NameIndex{};
}

bool PairTable::create_streams() {
  for (StreamHandle& s : name_stream_) {
    // Holds kMaxPairs names: 10000 records of 13 bytes need 130000.
    s = stream_create(150000);
    if (s == -1) return false;
  }
  // 10000 records of 10 bytes fill this exactly, so the last pair ends at the capacity.
  size_stream_ = stream_create(100000);
  return size_stream_ != -1;
}

void PairTable::append(const char* source_name, const char* target_name, const SizeText& size,
                       int source_dir, int target_dir) {
  int k = count_;
  write_name(kSource, k, source_name);
  write_name(kTarget, k, target_name);
  stream_seek(size_stream_, int32_t{kSizeTextBytes} * k, 0);
  stream_write(size_stream_, size.text, kSizeTextBytes);
  dirs_[k][kSource] = static_cast<int16_t>(source_dir);
  dirs_[k][kTarget] = static_cast<int16_t>(target_dir);
  // After clear(), the index can still cover old pairs: with 5 indexed and k = 0, pair 0's old
  // name would linger. An index ending at or before k stays valid and is extended later.
  if (name_index_.indexed > k) name_index_.indexed = -1;
  ++count_;
}

void PairTable::read_name(int side, int k, char out[kNameFieldBytes]) const {
  stream_seek(name_stream_[side], int32_t{kNameFieldBytes} * k, 0);
  stream_read(name_stream_[side], out, kNameFieldBytes);
  out[kNameFieldBytes - 1] = '\0';
}

SizeText PairTable::size(int k) const {
  // Starts all NUL; the read fills ten bytes at most, so the eleventh still ends the text.
  SizeText size;
  stream_seek(size_stream_, int32_t{kSizeTextBytes} * k, 0);
  stream_read(size_stream_, size.text, kSizeTextBytes);
  return size;
}

void PairTable::clear_marks() {
  for (int k = 0; k < count_; ++k) {
    marks_[kSource][k] = 0;
    marks_[kTarget][k] = 0;
  }
}

bool PairTable::listed_as(int side, int16_t count, const char* name) {
  index_up_to(count);
  return name_index_.names[side].count(name) != 0;
}

void PairTable::write_name(int side, int k, const char* name) {
  stream_seek(name_stream_[side], int32_t{kNameFieldBytes} * k, 0);
  stream_write(name_stream_[side], name, kNameFieldBytes);
}

// Called with to below from, so it overwrites only a slot already dropped or moved. The index is
// left to remove_where.
void PairTable::move(int from, int to) {
  for (int side : {kSource, kTarget}) {
    char name[kNameFieldBytes];
    read_name(side, from, name);
    write_name(side, to, name);
    marks_[side][to] = marks_[side][from];
    dirs_[to][side] = dirs_[from][side];
  }
  SizeText size = this->size(from);
  stream_seek(size_stream_, int32_t{kSizeTextBytes} * to, 0);
  stream_write(size_stream_, size.text, kSizeTextBytes);
}

// From where the index stopped, or afresh when it holds pairs past count
// or the table changed otherwise.
void PairTable::index_up_to(int16_t count) {
  // The sets don't record which pair a name came from, so a smaller count can't be reached by
  // erasing.
  if (name_index_.indexed < 0 || name_index_.indexed > count) name_index_ = NameIndex{};
  for (int k = name_index_.indexed; k < count; ++k) {
    char name[kNameFieldBytes];
    for (int side : {kSource, kTarget}) {
      read_name(side, k, name);
      name_index_.names[side].insert(name);
    }
  }
  name_index_.indexed = count;
}

namespace {

void announce(int side, const char* name, const char* size_text) {
  char text[64];
  snprintf(text, sizeof text, "%-8s [ %10s Byte ]", name, size_text);
  // A 12-character name with a ten-digit size gives 12 + 3 + 10 + 7 = 32 characters, inside this
  // cut.
  text[34] = '\0';
  pane_message(side, text);
}

}  // namespace

void record_pair(const char* source_name, const char* target_name, const SizeText& size,
                 int source_dir, int target_dir) {
  pairs.append(source_name, target_name, size, source_dir, target_dir);
  announce(kSource, source_name, size.text);
  announce(kTarget, target_name, size.text);
}

int pair_already_listed(int16_t count, const char* source_name, const char* target_name) {
  // The sides are crossed: once (X1, X2) and (X1, X3) are recorded, (X2, X3) yields 1 because X2
  // is already a target name.
  return pairs.listed_as(kSource, count, target_name) || pairs.listed_as(kTarget, count, source_name) ? 1 : 0;
}
