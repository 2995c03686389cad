/*
 * Turns a box kind into its one-line English meaning, builds the stderr line for a drive with too
 * many directories, and tells from a locale name whether the language is Japanese; the functions
 * share no state.
 */
#include "platform/gloss.h"

namespace platform {

// The views point at string literals, so they stay valid for the whole run and the caller frees
// nothing.
std::string_view gloss_text(Gloss kind) {
  switch (kind) {
    case Gloss::kNone: return "";
    case Gloss::kStartup: return "futago is starting, please wait";
    case Gloss::kDirectoryScan: return "reading the drive's directories (how many so far, the last one's name)";
    case Gloss::kSourceNotSelected: return "no source directory is marked (left pane); press Enter";
    case Gloss::kTargetNotSelected: return "no target directory is marked (right pane); press Enter";
    case Gloss::kSameDirectory: return "a directory is on both sides among others: mark it alone on both; press Enter";
    case Gloss::kNoDuplicates: return "no duplicates found; press Enter";
    case Gloss::kNothingToDelete: return "no copy is marked for deletion (Space marks one); press Enter";
    // The limit is spelled out as text here and again in too_many_directories_line, so a change to
    // it must reach both.
    case Gloss::kTooManyDirectories: return "the drive has more than 1024 directories; Enter ends futago";
    case Gloss::kWriteError: return "a path did not fit the working store; Enter ends futago";
    case Gloss::kDeletePrompt: return "delete this file? Y yes, N no (keep it), A this and every marked one, Q stop";
    case Gloss::kDeletingAll: return "deleting this file (All is in force)";
    case Gloss::kDeleteFailed: return "this file was not deleted, it is kept; press Enter";
    case Gloss::kSearchAgain: return "no pairs are left; search again? Y yes, N no";
    case Gloss::kMainHelp: return "help: Space mark, Home mark all, L drive, G search, Esc quit; Enter closes";
    case Gloss::kResultHelp: return "help: Space mark, Home mark all, D delete, G search again, Esc back; Enter";
    case Gloss::kDriveDialog: return "change drive: type its letter, or Esc to keep this one";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer; it
  // then reads like kNone.
  return "";
}

std::string too_many_directories_line(std::string_view drive, std::string_view host_dir) {
  // Each view is copied into a std::string because operator+ does not join a string with a
  // string_view. No newline ends the line.
  return "futago: drive " + std::string(drive) + " (" + std::string(host_dir) +
         ") has more than 1024 directories; start futago on a smaller directory, or give subdirectories as DIRs";
}

// A locale name is language[_territory][.codeset][@modifier].
bool japanese_locale(std::string_view locale_name) {
  // With no separator find_first_of gives npos and substr keeps the whole name, so "ja" passes as
  // "ja_JP.UTF-8" does, while "C" and an empty name do not.
  std::string_view language = locale_name.substr(0, locale_name.find_first_of("_.@"));
  return language == "ja";
}

}  // namespace platform
