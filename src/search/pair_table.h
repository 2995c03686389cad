// The pair table: every duplicate pair the last search found. The searches
// fill it, the result screen reads and marks it, the deletion removes pairs
// from it. Names and size texts live in three record streams, a record per
// pair at the pair's number; the directory numbers and marks in memory.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "state/shared_state.h"
#include "streams/streams.h"

constexpr int kMaxFilesPerDirectory = 2046;
constexpr int kMaxPairs = 10000;

// A file's size as the streams keep it: up to ten decimal digits, the rest
// NUL, with one more NUL after the tenth so that it always reads as a text.
// A whole record, so that it cannot be handed over shorter than it is read.
struct SizeText {
  char text[kSizeTextBytes + 1] = {};
};

class PairTable {
 public:
  // Back to no streams and no pairs, as before the start-up.
  void reset();
  // The three record streams; false when the store has no room for one.
  bool create_streams();

  int16_t count() const { return count_; }
  bool full() const { return count_ >= kMaxPairs; }
  void clear() { count_ = 0; }
  // Appends pair number count() (the caller has checked that there is room).
  void append(const char* source_name, const char* target_name, const SizeText& size, int source_dir,
              int target_dir);

  // The NameField of the side's copy in pair k, NUL-terminated in out.
  void read_name(int side, int k, char out[kNameFieldBytes]) const;
  SizeText size(int k) const;
  // The directory number of the side's copy in the side's list.
  int16_t dir(int side, int k) const { return dirs_[k][side]; }

  // Marks for deletion: at most what the result screen allows, one flag per
  // pair and side.
  bool marked(int side, int k) const { return marks_[side][k] != 0; }
  void set_mark(int side, int k, bool on) { marks_[side][k] = on ? 1 : 0; }
  void clear_marks();

  // Removes every pair for which drop(k) holds, asked of each pair in order;
  // the others close up in order, with their marks.
  template <class Drop>
  void remove_where(Drop drop) {
    int to = 0;
    for (int from = 0; from < count_; ++from) {
      if (drop(from)) continue;
      if (to != from) move(from, to);
      ++to;
    }
    if (to != count_) name_index_.indexed = -1;
    count_ = static_cast<int16_t>(to);
  }

  // True when the name (compared as a text up to its NUL) is the side's name
  // of one of the pairs 0 to count - 1.
  bool listed_as(int side, int16_t count, const char* name);

  // The record streams themselves, for what looks at their layout.
  StreamHandle name_stream(int side) const { return name_stream_[side]; }
  StreamHandle size_stream() const { return size_stream_; }

 private:
  // The names of pairs 0 to indexed - 1 of each side, read from the
  // streams as the single-directory search asks of each identical pair,
  // so that it need not read the whole table each time; -1 when the table
  // changed otherwise and the index must be read afresh.
  struct NameIndex {
    int indexed = 0;
    std::unordered_set<std::string> names[2];
  };

  void write_name(int side, int k, const char* name);
  void move(int from, int to);
  void index_up_to(int16_t count);

  StreamHandle name_stream_[2] = {-1, -1};
  StreamHandle size_stream_ = -1;
  int16_t count_ = 0;
  int16_t dirs_[kMaxPairs][2] = {};
  uint8_t marks_[2][kMaxPairs] = {};
  NameIndex name_index_;
};

extern PairTable pairs;

// Appends a pair the search found (the caller has checked that there is
// room) and announces it under both panes.
void record_pair(const char* source_name, const char* target_name, const SizeText& size,
                 int source_dir, int target_dir);
// 1 when the target name is the source name of a recorded pair, or the source
// name the target name of one; otherwise 0.
int pair_already_listed(int16_t count, const char* source_name, const char* target_name);
