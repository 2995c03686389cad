// The searches of the marked directories, the pair table's only writers.
#pragma once

#include <cstdint>

// Which search found the pairs, which the result screen's G repeats;
// kNone where a report stood in for the search.
enum class SearchMode : uint8_t { kNone, kCross, kSingleDir };

// Every marked source directory against every marked target directory, s
// outer, both ascending: the pair table, the messages in their order and
// the last screen are those of comparing them pair by pair and file by
// file.
void search_cross();
// The same over one directory marked alone on both sides: a file is never
// compared with itself by its path, and each group of identical files is
// recorded once, its first member with each of the others.
void search_single_dir();
