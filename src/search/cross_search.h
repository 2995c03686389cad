// The search across the marked source and target directories, and the steps
// the single-directory search shares with it.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Empties the pair table and calls compare for every marked source directory
// s with every marked target directory t, s outer, both ascending.
void search_marked_directories(void (*compare)(int s, int t));
// Shows and lists the pair of directories (s, t); the candidate steps below
// then work on its files. The file counts of both sides go into counts.
void begin_directory_pair(int s, int t, int counts[2]);
// SizeText / NameField of file n of the side's FileList, NUL-terminated.
void read_size_text(int side, int n, char out[11]);
void read_name_field(int side, int n, char out[13]);
// Full path of file n of the side: directory path, backslash, NameField with
// its blank fill.
void build_file_path(int side, int n, char* out, size_t capacity);
// Candidates i (source) and j (target): opens, compares and closes both,
// with the open-failure messages and the activity marks; true when they are
// two different files with identical contents. The one step of both searches
// that opens files.
bool candidates_identical(int i, int j);
// Records candidates i and j of the pair of directories in hand as pair
// number pair_count and announces them.
void record_candidates(int i, int j);
