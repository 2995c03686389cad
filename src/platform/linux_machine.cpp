#include "platform/linux_machine.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/console_device.h"
#include "platform/expanded_memory.h"
#include "platform/host_drives.h"
#include "platform/key_decoder.h"
#include "platform/machine.h"
#include "platform/terminal.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Painting during long work at most this often keeps screen output from
// slowing a scan or a search.
constexpr auto kPaintInterval = std::chrono::microseconds(16667);
// How long a lone ESC waits for the rest of a key's sequence.
constexpr int kEscapeWaitMs = 30;
constexpr long kMaxEmsKib = 1L << 30;

class LinuxMachine final : public Machine {
 public:
  LinuxMachine(const std::string& start_dir, long ems_kib)
      : drives_(HostDrives::roots_from_environment(start_dir), start_dir), ems_(ems_kib) {}

  bool has_start_drive() const { return drives_.has_start_drive(); }

  void console_write(const char* bytes, size_t n) override {
    console_.feed(bytes, n);
    if (!needs_paint()) return;
    if (Clock::now() - last_paint_ >= kPaintInterval) paint();
  }

  Keystroke read_keystroke() override {
    for (;;) {
      paint();
      Keystroke key;
      if (keys_.next(key)) return key;
      wait_for_input();
    }
  }

  void flush_keyboard() override {
    keys_.clear();
    tcflush(STDIN_FILENO, TCIFLUSH);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    uint8_t buffer[256];
    while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN) &&
           ::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
  }

  int find_first(const char* pattern, uint8_t attr, FindData& out) override {
    return drives_.find_first(pattern, attr, out);
  }
  int find_next(FindData& data) override { return drives_.find_next(data); }
  int open_read(const char* path, int& handle) override { return drives_.open_read(path, handle); }
  long read(int handle, void* buffer, size_t n) override { return drives_.read(handle, buffer, n); }
  int seek(int handle, uint64_t offset) override { return drives_.seek(handle, offset); }
  void close(int handle) override { drives_.close(handle); }
  int identify(int handle, FileIdentity& out) override { return drives_.identify(handle, out); }
  int identify_path(const char* path, FileIdentity& out) override { return drives_.identify_path(path, out); }
  int set_aside(const char* path, AsideFile& out) override { return drives_.set_aside(path, out); }
  int delete_aside(const AsideFile& file) override { return drives_.delete_aside(file); }
  int put_back(const AsideFile& file) override { return drives_.put_back(file); }
  void hold_directories(bool on) override { drives_.hold_directories(on); }
  int get_current_dir(char* buffer, size_t size) override {
    return drives_.get_current_dir(buffer, size);
  }

  int ems_total_pages() override { return ems_.total_pages(); }
  int ems_free_pages() override { return ems_.free_pages(); }
  int ems_allocate(int pages) override { return ems_.allocate(pages); }
  int ems_free(int handle) override { return ems_.release(handle); }
  uint8_t* ems_memory(int handle) override { return ems_.memory(handle); }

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
    if (!console_.blank()) terminal::write(screen_text(console_));
    std::exit(status & 0xFF);
  }

 private:
  bool needs_paint() const {
    return console_.generation() != painted_generation_ || console_.bells() != painted_bells_;
  }

  void paint() {
    if (terminal::take_repaint_request()) {
      painter_.invalidate();
      size_ = terminal::size();
    } else if (!needs_paint()) {
      return;
    }
    terminal::write(painter_.paint(console_, size_));
    painted_generation_ = console_.generation();
    painted_bells_ = console_.bells();
    last_paint_ = Clock::now();
  }

  // Waits without spinning for terminal input, a resize or a resume; a
  // partial key sequence waits only the escape time.
  void wait_for_input() {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal::wakeup_fd(), POLLIN, 0}};
    int ready = poll(fds, 2, keys_.pending() ? kEscapeWaitMs : -1);
    if (ready == 0) keys_.timeout();
    if (ready > 0 && fds[0].revents != 0) read_terminal();
  }

  void read_terminal() {
    uint8_t buffer[256];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      keys_.feed(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal is gone: end as a hang-up would.
      terminal::restore();
      _exit(128 + SIGHUP);
    }
  }

  ConsoleDevice console_;
  KeyDecoder keys_;
  HostDrives drives_;
  ExpandedMemory ems_;
  Painter painter_;
  TerminalSize size_ = terminal::size();
  uint64_t painted_generation_ = UINT64_MAX;
  long painted_bells_ = 0;
  Clock::time_point last_paint_{};
};

void complain(const std::string& message) { std::fprintf(stderr, "futago: %s\n", message.c_str()); }

// FUTAGO_EMS_KB: the expanded memory in KiB, 0 for none. False (after a
// message) when it is not a size.
bool ems_from_environment(long& kib) {
  const char* text = std::getenv("FUTAGO_EMS_KB");
  kib = ExpandedMemory::kDefaultKib;
  if (text == nullptr) return true;
  std::string value = text;
  bool digits = !value.empty() && value.size() <= 10 &&
                value.find_first_not_of("0123456789") == std::string::npos;
  if (digits) kib = std::stol(value);
  if (digits && kib <= kMaxEmsKib) return true;
  complain("FUTAGO_EMS_KB=" + value + " is not a size in KiB (a whole number up to " +
           std::to_string(kMaxEmsKib) + ", 0 for no expanded memory)");
  return false;
}

std::string current_directory() {
  char* path = getcwd(nullptr, 0);
  if (path == nullptr) return {};
  std::string result = path;
  std::free(path);
  return result;
}

std::string drive_settings(const std::string& start_dir) {
  std::string settings;
  for (const auto& [letter, root] : HostDrives::roots_from_environment(start_dir)) {
    if (!settings.empty()) settings += ", ";
    settings += std::string("FUTAGO_DRIVE_") + letter + "=" + root;
  }
  return settings;
}

}  // namespace

int run_on_linux(void (*entry)()) {
  if (!terminal::is_tty()) {
    complain("needs a terminal (stdin and stdout must be a tty)");
    return 1;
  }
  long ems_kib = 0;
  if (!ems_from_environment(ems_kib)) return 1;
  std::string start_dir = current_directory();
  if (start_dir.empty()) {
    complain("cannot read the current directory");
    return 1;
  }
  LinuxMachine machine(start_dir, ems_kib);
  if (!machine.has_start_drive()) {
    complain("the current directory " + start_dir + " is not on any drive (" +
             drive_settings(start_dir) + ")");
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
