// What one search learns about the files it compares, so that each file is
// opened, identified and read as few times as the answers allow: whether it
// opens, its host identity, digests of its contents, and which files are
// proven identical byte for byte. A digest only ever tells files apart;
// "identical" is always the outcome of comparing bytes, directly or through
// a chain of such comparisons. What fails (an open, a read) is not kept: the
// file is tried afresh at its next candidate. Everything is forgotten when a
// search starts and when it ends, so that a re-search sees the files as they
// are then.
#pragma once

#include <cstddef>
#include <string>

#include "search/compare.h"

void forget_files();
// Tells the user outside the DOS screen how many known files could not be
// opened or read since the search began, and why.
void tell_unread_files();

// A directory whose files may be candidates: directory d of the side's
// list, one known directory for each path however often and from whichever
// side it is asked for. Its path is read from the list whenever it is
// wanted: the paths of a deep drive are long, and a search may know a
// thousand of them.
int known_dir(int side, int d);
std::string known_dir_path(int dir);
// The file of a known directory that a NameField names.
int known_file(int dir, const char* name_field);

// The known files the search will meet next, in the order it meets them:
// those not met yet are opened ahead, all at once, with their last blocks
// read, so that meeting them waits on no open and no read of a last block;
// short files among them that end alike are read whole and compared there
// (file_services.h, open_ahead), and learnt from what was seen of them.
void open_files_ahead(const int* files, const uint64_t* sizes, size_t n);

// Candidates a (source) and b (target), opened the source first as a
// comparison from scratch opens them, while they are not known; the files
// opened are learnt when they are two host files. Decided from what is
// known, or from what the opening learns; kNeedsReading when that is not
// enough.
Sameness compare_by_opening(int a, int b);

// Decides candidates that compare_by_opening() left to reading: kDifferent or
// kIdentical.
Sameness compare_by_reading(int a, int b);

// Whole, readable files are settled by their class alone: two such files
// are identical when their classes are equal and different otherwise. The
// class of such a file, once it has been met, or -1 for any other file. A
// file's class does not change while it stays settled.
int settled_class(int f);
// Grows whenever a file stops being settled by its class.
int unsettled_count();
// True when both files have been met and are one host file.
bool one_file(int a, int b);
