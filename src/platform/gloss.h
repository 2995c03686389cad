// What a box on the DOS screen means, in English, for a reader without
// Japanese: the program names the box it shows, the real machine puts the
// meaning outside the screen.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every box that waits on the user or keeps the screen a while.
enum class Gloss {
  kNone,  // no box: what the cursor is on shows again
  kStartup,
  kDirectoryScan,
  kSourceNotSelected,
  kTargetNotSelected,
  kSameDirectory,
  kNoDuplicates,
  kNothingToDelete,
  kTooManyDirectories,
  kWriteError,
  kDeletePrompt,
  kDeletingAll,
  kDeleteFailed,
  kSearchAgain,
  kMainHelp,
  kResultHelp,
  kDriveDialog,
};
constexpr int kGlossKinds = static_cast<int>(Gloss::kDriveDialog) + 1;

// One line of plain ASCII, no wider than the DOS screen; empty for kNone.
std::string_view gloss_text(Gloss kind);

// The line for stderr after a drive of too many directories ended the
// program: the drive ("D:"), its host directory and what to do instead.
std::string too_many_directories_line(std::string_view drive, std::string_view host_dir);

// The locale name a category resolved to ("ja_JP.UTF-8", "C") is of the
// Japanese language.
bool japanese_locale(std::string_view locale_name);

}  // namespace platform
