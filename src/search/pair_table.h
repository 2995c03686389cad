// The operations on the pair table (state/shared_state.h), which the
// searches fill.
#pragma once

#include <cstdint>

#include "state/shared_state.h"

constexpr int kMaxFilesPerDirectory = 2046;

// A file's size as the streams keep it: up to ten decimal digits, the rest
// NUL, with one more NUL after the tenth so that it always reads as a text.
// A whole record, so that it cannot be handed over shorter than it is read.
struct SizeText {
  char text[kSizeTextBytes + 1] = {};
};

// Appends pair number pair_count (the caller has checked that there is room)
// and announces it under both panes.
void record_pair(const char* source_name, const char* target_name, const SizeText& size,
                 int source_dir, int target_dir);
// The NameField of the side's copy in pair k, NUL-terminated in out.
void read_pair_name(int side, int k, char out[kNameFieldBytes]);
// True when the name (compared as a text up to its NUL) is the side's name
// of one of the pairs 0 to count - 1.
bool listed_as(int side, int16_t count, const char* name);
// 1 when the target name is the source name of a recorded pair, or the source
// name the target name of one; otherwise 0.
int pair_already_listed(int16_t count, const char* source_name, const char* target_name);
