#include "platform/terminal_machine.h"

#include <algorithm>
#include <utility>

#include "platform/cp932.h"
#include "platform/gloss.h"

namespace platform {

TerminalMachine::TerminalMachine(std::map<char, std::string> roots, std::string current_dir, long ems_kib,
                                 ColourMode colours, Codeset codeset, TerminalSize size)
    : HostMachine(std::move(roots), std::move(current_dir), ems_kib), painter_(colours, codeset), size_(size) {}

void TerminalMachine::console_write(const char* bytes, size_t n) {
  console_.feed(bytes, n);
  if (needs_paint() && paint_due()) paint();
}

bool TerminalMachine::paint_due() { return now() - last_paint_ >= kPaintInterval; }

void TerminalMachine::focus_on(const char* dos_path) {
  focus_caption_ = caption_of(dos_path);
  if (!notice_shown_) painter_.set_caption(focus_caption_);
  gloss_ = Gloss::kNone;
  show_gloss();
}

void TerminalMachine::notice(const char* text) {
  std::string line = std::string("futago: ") + text;
  painter_.set_caption(line);
  notice_shown_ = true;
  show_gloss();
  if (std::find(notices_.begin(), notices_.end(), line) == notices_.end()) notices_.push_back(line);
}

void TerminalMachine::gloss(Gloss kind) {
  gloss_ = kind;
  show_gloss();
}

void TerminalMachine::drive_too_large(const char* drive) {
  std::string host = drives().host_path(drive);
  notices_.push_back(too_many_directories_line(drive, host.empty() ? cp932_to_utf8(drive) : host));
}

void TerminalMachine::show_glosses(bool on) {
  glosses_shown_ = on;
  show_gloss();
}

void TerminalMachine::key_taken() {
  if (notice_shown_) painter_.set_caption(focus_caption_);
  notice_shown_ = false;
  show_gloss();
}

void TerminalMachine::show_gloss() {
  painter_.set_row_text(glosses_shown_ && !notice_shown_ ? gloss_text(gloss_) : "");
}

void TerminalMachine::read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) {
  paint();
  HostMachine::read_ahead(dos_dirs, n, attr);
}

int TerminalMachine::set_aside(const char* path, AsideFile& out) {
  paint();
  return HostMachine::set_aside(path, out);
}

void TerminalMachine::paint() {
  if (take_repaint_request()) {
    painter_.invalidate();
    size_ = terminal_size();
  } else if (!needs_paint()) {
    return;
  }
  write_terminal(painter_.paint(console_, size_));
  painted_generation_ = console_.generation();
  painted_bells_ = console_.bells();
  last_paint_ = now();
}

// Asks nothing of the clock while nothing waits: the file services are
// called for every entry and every block read.
void TerminalMachine::on_file_service() {
  if ((needs_paint() || repaint_pending()) && paint_due()) paint();
}

bool TerminalMachine::needs_paint() const {
  return console_.generation() != painted_generation_ || console_.bells() != painted_bells_ ||
         painter_.caption_pending();
}

// "D: /mnt/backup/photos/IMG_20190101_123456.jpg"; the DOS path itself
// when it no longer leads to anything.
std::string TerminalMachine::caption_of(const char* dos_path) {
  std::string host = drives().host_path(dos_path);
  if (host.empty()) return cp932_to_utf8(dos_path);
  return std::string(1, dos_path[0]) + ": " + host;
}

}  // namespace platform
