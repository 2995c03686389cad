// Boxed reports and the search-again question.
#pragma once

// Reads keys until Return, dropping every other.
void wait_for_return();

void report_same_directory();
void report_no_duplicates();
void report_source_not_selected();
void report_target_not_selected();
void report_nothing_to_delete();
void report_too_many_directories();
// A directory path or pane line did not fit its stream; the program ends.
void report_write_error();
void report_delete_failed(const char* path);
// Returns the answer code of read_answer (1 Y, 2 N, 3 A, 4 Q).
int ask_search_again();
