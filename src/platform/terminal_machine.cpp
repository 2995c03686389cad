/*
 * Keeps a model of the console and brings the terminal up to date from it, no more often than the
 * interval allows except where paint() is called outright. Program output changes the model; the
 * focus, the gloss and the notices since the last key change the caption, which show_caption()
 * rebuilds from all three. What is held back goes out with a later write or file service, once
 * needs_paint() finds a change since the last paint.
 */
#include "platform/terminal_machine.h"

#include <algorithm>
#include <utility>

#include "platform/cp932.h"
#include "platform/gloss.h"
#include "platform/thread_slices.h"

namespace platform {

TerminalMachine::TerminalMachine(std::map<char, std::string> roots, std::string current_dir, long ems_kib,
                                 ColourMode colours, Codeset codeset, TerminalSize size)
    : HostMachine(std::move(roots), std::move(current_dir), ems_kib), painter_(colours, codeset), size_(size) {
  // In the body, since paint_first_ is a member and is built only after the base class.
  serve_files_through(paint_first_);
}

void TerminalMachine::console_write(const char* bytes, size_t n) {
  console_.feed(bytes, n);
  if (needs_paint() && paint_due()) paint();
}

// After a paint at 100 ms, one wanted at 110 ms is held back; from 116.667 ms on it is due.
bool TerminalMachine::paint_due() { return now() - last_paint_ >= kPaintInterval; }

void TerminalMachine::focus_on(const char* dos_path) {
  std::string caption = caption_of(dos_path);
  focus_ = Caption{caption, {caption}, {}};
  gloss_ = Gloss::kNone;
  show_caption();
}

void TerminalMachine::focus_on_pair(const char* copy_path, const char* partner_path, const char* place) {
  std::string caption = caption_of(copy_path);
  focus_ = Caption{caption, {caption, caption_of(partner_path)}, place};
  gloss_ = Gloss::kNone;
  show_caption();
}

void TerminalMachine::notice(const char* text) { add_notice(std::string("futago: ") + text); }

void TerminalMachine::notice_on(const char* dos_path, const char* text) {
  add_notice(CaptionLine("futago: " + caption_of(dos_path), std::string(": ") + text));
}

void TerminalMachine::gloss(Gloss kind) {
  gloss_ = kind;
  show_caption();
}

void TerminalMachine::drive_too_large(const char* drive) {
  std::string host = drives().host_path(drive);
  // Goes only to the list for the end, so the caption stays as it is.
  notices_.push_back(too_many_directories_line(drive, host.empty() ? cp932_to_utf8(drive) : host));
}

void TerminalMachine::show_glosses(bool on) {
  glosses_shown_ = on;
  show_caption();
}

void TerminalMachine::add_notice(const CaptionLine& line) {
  // The two lists are searched separately because key_taken() empties only this one: a notice
  // repeated after a key shows again, but is told once at the end.
  if (std::find(shown_notices_.begin(), shown_notices_.end(), line) == shown_notices_.end()) {
    shown_notices_.push_back(line);
  }
  std::string whole = line.whole();
  if (std::find(notices_.begin(), notices_.end(), whole) == notices_.end()) notices_.push_back(whole);
  show_caption();
}

void TerminalMachine::key_taken() {
  if (shown_notices_.empty()) return;
  shown_notices_.clear();
  show_caption();
}

void TerminalMachine::show_caption() {
  Caption caption = focus_;
  // A box covers the list: its meaning is worth more than the pair's place.
  if (glosses_shown_ && gloss_ != Gloss::kNone) {
    caption.lines.insert(caption.lines.begin(), std::string(gloss_text(gloss_)));
    caption.place.clear();
  }
  // Put in last and so in front: two notices, a gloss and a pair give the lines notice, notice,
  // gloss, copy, partner, with the first notice as title and no place.
  if (!shown_notices_.empty()) {
    caption.title = shown_notices_.front().whole();
    caption.lines.insert(caption.lines.begin(), shown_notices_.begin(), shown_notices_.end());
  }
  painter_.set_caption(caption);
}

// What the program's thread does while it waits on the workers.
void TerminalMachine::PaintFirst::paint_while_waiting(void* m) {
  static_cast<TerminalMachine*>(m)->on_file_service();
}

size_t TerminalMachine::PaintFirst::read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) {
  m_.paint();
  // In scope until the call behind returns, so the whole wait is covered. The paint above ignores
  // the interval; those made while waiting keep to it.
  WhileWaiting painting(&paint_while_waiting, &m_);
  return behind().read_ahead(dos_dirs, n, attr);
}

void TerminalMachine::PaintFirst::open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n,
                                             uint64_t head_bytes) {
  m_.paint();
  WhileWaiting painting(&paint_while_waiting, &m_);
  behind().open_ahead(dos_paths, end_bytes, n, head_bytes);
}

int TerminalMachine::PaintFirst::open_read(const char* path, int& handle) {
  WhileWaiting painting(&paint_while_waiting, &m_);
  return behind().open_read(path, handle);
}

int TerminalMachine::PaintFirst::set_aside(const char* path, AsideFile& out) {
  m_.paint();
  return behind().set_aside(path, out);
}

void TerminalMachine::paint() {
  // Asked before needs_paint(), so that a resize is painted even when the console has not changed;
  // the new size must be read before the painter uses it.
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
  // The request is only looked at here: paint() must still find it to read the size and paint in
  // full.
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
