#include "platform/linux_machine.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/console_device.h"
#include "platform/cp932.h"
#include "platform/host_machine.h"
#include "platform/key_decoder.h"
#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "platform/terminal_text.h"

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Painting during long work at most this often keeps screen output from
// slowing a scan or a search.
constexpr auto kPaintInterval = std::chrono::microseconds(16667);
// How long a lone ESC waits for the rest of a key's sequence.
constexpr int kEscapeWaitMs = 30;

class LinuxMachine final : public HostMachine {
 public:
  LinuxMachine(const RunSettings& run, const std::string& start_dir, Codeset codeset)
      : HostMachine(run.roots, start_dir, run.ems_kib), painter_(run.colours, codeset), codeset_(codeset) {
    start_target_on(run.target_drive);
  }

  bool has_start_drive() const { return drives().has_start_drive(); }

  void console_write(const char* bytes, size_t n) override {
    console_.feed(bytes, n);
    if (needs_paint() && paint_due()) paint();
  }

  bool paint_due() override { return Clock::now() - last_paint_ >= kPaintInterval; }

  // The host path shows in the title and below the screen from the next
  // paint on, which comes before the next wait for a key; a notice keeps
  // that place until the next key.
  void focus_on(const char* dos_path) override {
    focus_caption_ = caption_of(dos_path);
    if (!notice_shown_) painter_.set_caption(focus_caption_);
  }

  void notice(const char* text) override {
    std::string line = std::string("futago: ") + text;
    painter_.set_caption(line);
    notice_shown_ = true;
    if (std::find(notices_.begin(), notices_.end(), line) == notices_.end()) notices_.push_back(line);
  }

  // A key typed while the terminal is too small to show the screen would act
  // on a screen, a deletion prompt among them, that the user cannot see: it
  // is dropped.
  Keystroke read_keystroke() override {
    for (;;) {
      paint();
      Keystroke key;
      if (keys_.next(key)) {
        if (!Painter::fits(size_)) continue;
        if (notice_shown_) painter_.set_caption(focus_caption_);
        notice_shown_ = false;
        return key;
      }
      wait_for_input();
    }
  }

  // The screen is out first, so that a key read after the flush was typed
  // after it was seen. What waits is read through the decoder rather than
  // thrown away, so that the rest of a sequence cut by the flush is still
  // part of it and never keys of its own.
  void flush_keyboard() override {
    paint();
    pollfd input{STDIN_FILENO, POLLIN, 0};
    uint8_t buffer[4096];
    ssize_t n;
    while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN) &&
           (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
      keys_.feed(buffer, static_cast<size_t>(n));
    }
    keys_.clear();
  }

  TimeOfDay time_of_day() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
  }

  // The program idles only while it waits on the clock: the screen is
  // brought up to date first, as before any wait.
  void idle() override {
    paint();
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }

  [[noreturn]] void terminate(int status) override {
    terminal::restore();
    // A screen the program left standing (a failed start, a forced end)
    // stays readable in the shell.
    if (!console_.blank()) terminal::write(screen_text(console_, codeset_));
    for (const std::string& line : notices_) std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(status & 0xFF);
  }

 private:
  bool needs_paint() const {
    return console_.generation() != painted_generation_ || console_.bells() != painted_bells_ ||
           painter_.caption_pending();
  }

  // "D: /mnt/backup/photos/IMG_20190101_123456.jpg"; the DOS path itself
  // when it no longer leads to anything.
  std::string caption_of(const char* dos_path) {
    std::string host = drives().host_path(dos_path);
    if (host.empty()) return cp932_to_utf8(dos_path);
    return std::string(1, dos_path[0]) + ": " + host;
  }

  void paint() {
    if (terminal::take_repaint_request()) {
      painter_.invalidate();
      size_ = terminal::size();
    } else if (!needs_paint()) {
      return;
    }
    if (!terminal::write(painter_.paint(console_, size_))) hang_up();
    painted_generation_ = console_.generation();
    painted_bells_ = console_.bells();
    last_paint_ = Clock::now();
  }

  // Waits without spinning for terminal input, a resize or a resume; a lone
  // ESC waits only the escape time.
  void wait_for_input() {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal::wakeup_fd(), POLLIN, 0}};
    int ready = poll(fds, 2, keys_.timeout_pending() ? kEscapeWaitMs : -1);
    if (ready == 0) keys_.timeout();
    if (ready > 0 && fds[0].revents != 0) read_terminal();
  }

  void read_terminal() {
    uint8_t buffer[256];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      keys_.feed(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      hang_up();
    }
  }

  // The terminal is gone: end as a hang-up would.
  [[noreturn]] static void hang_up() {
    terminal::restore();
    _exit(128 + SIGHUP);
  }

  ConsoleDevice console_;
  KeyDecoder keys_;
  Painter painter_;
  Codeset codeset_;
  TerminalSize size_ = terminal::size();
  uint64_t painted_generation_ = UINT64_MAX;
  long painted_bells_ = 0;
  Clock::time_point last_paint_{};
  std::string focus_caption_;
  bool notice_shown_ = false;
  // Each notice once, for stderr at the end.
  std::vector<std::string> notices_;
};

void complain(const std::string& message) { std::fprintf(stderr, "futago: %s\n", message.c_str()); }

std::string current_directory() {
  char* path = getcwd(nullptr, 0);
  if (path == nullptr) return {};
  std::string result = path;
  std::free(path);
  return result;
}

std::string drive_settings(const std::map<char, std::string>& roots) {
  std::string settings;
  for (const auto& [letter, root] : roots) {
    if (!settings.empty()) settings += ", ";
    settings += std::string("FUTAGO_DRIVE_") + letter + "=" + root;
  }
  return settings;
}

// The variable that chose the locale's character set, as the user set it.
std::string locale_setting() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(name) + "=" + value;
  }
  return "LANG unset";
}

// The codeset of the user's locale, which the screen is shown in; nullopt
// (after a message) when it cannot show the screen.
std::optional<Codeset> locale_codeset() {
  const char* needs = "needs a UTF-8, Shift_JIS or EUC-JP locale";
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    complain(std::string(needs) + " (" + locale_setting() + " is not installed)");
    return std::nullopt;
  }
  std::optional<Codeset> codeset = screen_codeset(nl_langinfo(CODESET));
  if (!codeset) complain(std::string(needs) + " (" + locale_setting() + ")");
  return codeset;
}

}  // namespace

int run_on_linux(int argc, char** argv, void (*entry)()) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  auto settings = read_settings(args, environment);
  if (const auto* exit = std::get_if<EarlyExit>(&settings)) {
    std::fputs(exit->out.c_str(), stdout);
    std::fputs(exit->err.c_str(), stderr);
    return exit->status;
  }
  RunSettings& run = std::get<RunSettings>(settings);
  if (!terminal::is_tty()) {
    complain("needs a terminal (stdin and stdout must be a tty)");
    return 1;
  }
  std::optional<Codeset> codeset = locale_codeset();
  if (!codeset) return 1;
  std::string start_dir = run.start_dir.empty() ? current_directory() : run.start_dir;
  if (start_dir.empty()) {
    complain("cannot read the current directory");
    return 1;
  }
  run.roots.emplace('C', start_dir);
  LinuxMachine machine(run, start_dir, *codeset);
  if (!machine.has_start_drive()) {
    complain("the current directory " + start_dir + " is not on any drive (" + drive_settings(run.roots) + ")");
    return 1;
  }
  if (!terminal::enter()) {
    terminal::restore();
    complain("cannot switch the terminal to raw mode");
    return 1;
  }
  install_machine(&machine);
  entry();
  machine.terminate(0);
}

}  // namespace platform
