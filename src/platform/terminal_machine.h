// A machine that shows its console on a terminal. While the program works,
// the terminal is painted at most once a paint interval, so that screen
// output never slows a scan or a search; and what the program wrote is
// never left unseen while it waits on its files: a paint held back is made
// at the first file service after the interval has passed.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_device.h"
#include "platform/host_machine.h"
#include "platform/screen_colours.h"
#include "platform/terminal.h"
#include "platform/terminal_text.h"

namespace platform {

class TerminalMachine : public HostMachine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kPaintInterval = std::chrono::microseconds(16667);

  // roots, current_dir and ems_kib as HostMachine takes them; the screen
  // is painted in these colours and codeset on a terminal of this size.
  TerminalMachine(std::map<char, std::string> roots, std::string current_dir, long ems_kib, ColourMode colours,
                  Codeset codeset, TerminalSize size);

  void console_write(const char* bytes, size_t n) override;
  bool paint_due() override;
  // The host path shows in the title and below the screen from the next
  // paint on, which comes before the next wait for a key: a pair's copy on
  // the first row below, its partner on the second and the place after
  // them (caption_of names each). The notices since the last key come
  // first, the first of them in the title.
  void focus_on(const char* dos_path) override;
  void focus_on_pair(const char* copy_path, const char* partner_path, const char* place) override;
  void notice(const char* text) override;
  void notice_on(const char* dos_path, const char* text) override;
  // The box's meaning comes before the focus's rows below the screen, in
  // place of the pair's place (the title keeps the host path), until the
  // next focus; the notices before it.
  void gloss(Gloss kind) override;
  // Told on stderr at the end, among the notices.
  void drive_too_large(const char* drive) override;
  // Whether the glosses show: not to a reader of Japanese.
  void show_glosses(bool on);

 protected:
  // The terminal: its clock, its output, and its requests for a full
  // paint (after a resize or a resume) with the size they come with.
  virtual Clock::time_point now() = 0;
  virtual void write_terminal(std::string_view bytes) = 0;
  // Looks without taking the request.
  virtual bool repaint_pending() = 0;
  virtual bool take_repaint_request() = 0;
  virtual TerminalSize terminal_size() = 0;

  // Brings the terminal up to date now, whatever the interval.
  void paint();
  // The terminal is large enough to show the screen.
  bool fits() const { return Painter::fits(size_); }
  const ConsoleDevice& console() const { return console_; }
  // A key was taken: the caption names the focus again.
  void key_taken();
  // Each notice once, in order, for stderr at the end.
  const std::vector<std::string>& notices() const { return notices_; }

  // Paints what waits once the interval has passed.
  void on_file_service() override;

 private:
  // In front of the drives: the screen brought up to date before and
  // while the file services that may wait long.
  class PaintFirst : public FileServicesFront {
   public:
    explicit PaintFirst(TerminalMachine& m) : FileServicesFront(m.drives()), m_(m) {}
    // A search waits here for all its directories or files at once: the
    // screen is brought up to date first, as before any long wait, and
    // kept so while it waits.
    size_t read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) override;
    void open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n, uint64_t head_bytes) override;
    // May wait for the file to be opened ahead: kept up to date meanwhile.
    int open_read(const char* path, int& handle) override;
    // The copy about to go is on the terminal, with whatever the program
    // says of it, before it leaves its name: under All no key wait shows it.
    int set_aside(const char* path, AsideFile& out) override;

   private:
    static void paint_while_waiting(void* m);

    TerminalMachine& m_;
  };

  bool needs_paint() const;
  std::string caption_of(const char* dos_path);
  void add_notice(const CaptionLine& line);
  void show_caption();

  ConsoleDevice console_;
  Painter painter_;
  TerminalSize size_;
  uint64_t painted_generation_ = UINT64_MAX;
  long painted_bells_ = 0;
  Clock::time_point last_paint_{};
  Caption focus_;
  // Since the last key.
  std::vector<CaptionLine> shown_notices_;
  std::vector<std::string> notices_;
  Gloss gloss_ = Gloss::kNone;
  bool glosses_shown_ = true;
  PaintFirst paint_first_{*this};
};

}  // namespace platform
