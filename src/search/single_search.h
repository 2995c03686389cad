// The search for duplicates inside one directory.
#pragma once

#include <cstdint>

void search_single_dir();
// 1 when the target name is the source name of a recorded pair, or the source
// name the target name of one; otherwise 0.
int pair_already_listed(int16_t count, const char* source_name, const char* target_name);
