#include "platform/linux_machine.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gloss.h"
#include "platform/key_decoder.h"
#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "platform/terminal_machine.h"
#include "platform/terminal_text.h"

extern char** environ;

namespace platform {
namespace {

// How long a lone ESC waits for the rest of a key's sequence.
constexpr int kEscapeWaitMs = 30;

// The locale for messages, as the C library resolves LC_ALL, LC_MESSAGES
// and LANG, is of the Japanese language. The category goes back to "C", so
// that the host's reasons in notices stay as they are.
bool reads_japanese() {
  const char* name = std::setlocale(LC_MESSAGES, "");
  bool japanese = name != nullptr && japanese_locale(name);
  std::setlocale(LC_MESSAGES, "C");
  return japanese;
}

class LinuxMachine final : public TerminalMachine {
 public:
  LinuxMachine(const RunSettings& run, const std::string& start_dir, Codeset codeset)
      : TerminalMachine(run.roots, start_dir, run.ems_kib, run.colours, codeset, terminal::size()),
        codeset_(codeset) {
    start_target_on(run.target_drive);
    show_glosses(!reads_japanese());
  }

  bool has_start_drive() const { return drives().has_start_drive(); }

  // A key typed while the terminal is too small to show the screen would act
  // on a screen, a deletion prompt among them, that the user cannot see: it
  // is dropped.
  Keystroke read_keystroke() override {
    for (;;) {
      paint();
      Keystroke key;
      if (keys_.next(key)) {
        if (!fits()) continue;
        key_taken();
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
    if (!console().blank()) terminal::write(screen_text(console(), codeset_));
    for (const std::string& line : notices()) std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(status & 0xFF);
  }

 private:
  Clock::time_point now() override { return Clock::now(); }
  void write_terminal(std::string_view bytes) override {
    if (!terminal::write(bytes)) hang_up();
  }
  bool repaint_pending() override { return terminal::repaint_pending(); }
  bool take_repaint_request() override { return terminal::take_repaint_request(); }
  TerminalSize terminal_size() override { return terminal::size(); }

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

  KeyDecoder keys_;
  Codeset codeset_;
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
