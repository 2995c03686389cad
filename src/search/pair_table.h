// The pair table: every duplicate pair the last search found. Names and size
// texts live in the dup_name_stream / dup_size_stream records; the directory
// numbers here.
#pragma once

#include <cstdint>

constexpr int kMaxPairs = 10000;
constexpr int kMaxFilesPerDirectory = 2046;
constexpr int kNameFieldBytes = 13;  // 12 blank-filled, then NUL
constexpr int kSizeTextBytes = 10;

// A file's size as the streams keep it: up to ten decimal digits, the rest
// NUL, with one more NUL after the tenth so that it always reads as a text.
// A whole record, so that it cannot be handed over shorter than it is read.
struct SizeText {
  char text[kSizeTextBytes + 1] = {};
};

struct PairDirs {
  int16_t source;  // directory number in the source side's list
  int16_t target;  // directory number in the target side's list
};

extern int16_t pair_count;
extern PairDirs pair_dirs[kMaxPairs];

// Appends pair number pair_count (the caller has checked that there is room)
// and announces it under both panes.
void record_pair(const char* source_name, const char* target_name, const SizeText& size,
                 int source_dir, int target_dir);
// The NameField of the side's copy in pair k, NUL-terminated in out.
void read_pair_name(int side, int k, char out[kNameFieldBytes]);
// True when the name (compared as a text up to its NUL) is the side's name
// of one of the pairs 0 to count - 1.
bool listed_as(int side, int16_t count, const char* name);
