// The search across the marked source and target directories, and the steps
// the single-directory search shares with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Room for a directory path (its length is 16-bit) and its NUL; for that
// path, a backslash and a NameField with its NUL.
constexpr size_t kDirPathBytes = 32768;
constexpr size_t kFilePathBytes = kDirPathBytes + 13;

void search_cross();
// Lists the files of directory d of the side into its FileList; returns the
// file count (at most 2046).
int list_directory(int side, int d);
void show_busy_marks(int n);
void show_compared_dirs(int source_dir, int target_dir);

// Steps shared with the single-directory search.

// Empties the pair table, forgets what an earlier search learnt about files,
// and calls compare for every marked source directory s with every marked
// target directory t, s outer, both ascending.
void search_marked_directories(void (*compare)(int s, int t));
// Shows and lists the pair of directories (s, t) and takes in the size
// texts and names of both FileLists; the steps below then work on its files.
// The file counts of both sides go into counts.
void begin_directory_pair(int s, int t, int counts[2]);
// The target files whose SizeText equals that of source file i (compared up
// to the NUL), ascending: the only candidates of i.
std::span<const int16_t> same_size_targets(int i);
// NameField of file n of the side, NUL-terminated.
const char* name_field(int side, int n);
// True when source file i and target file j have the same full path.
bool same_path(int i, int j);
// Source file i against every target file: the activity marks of each in
// order and, for every candidate (in the single-directory search, but the
// same path), the comparison; record is called for each identical pair while
// the table has room.
void compare_candidates(int i, int target_count, bool single, void (*record)(int i, int j));
// Candidates i (source) and j (target): settled, read where that is needed,
// with the open-failure messages and the activity marks of a comparison;
// true when they are two different files with identical contents.
bool candidates_identical(int i, int j);
// Records candidates i and j of the pair of directories in hand as pair
// number pair_count and announces them.
void record_candidates(int i, int j);
