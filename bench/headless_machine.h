// A machine for benchmarks: the real file services over host directories
// and real expanded memory, a console that only keeps its cell model (no
// terminal, no byte log), a clock that moves a second at every reading, and
// no keys.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "platform/console_device.h"
#include "platform/expanded_memory.h"
#include "platform/host_machine.h"

class HeadlessMachine : public platform::HostMachine {
 public:
  HeadlessMachine(std::map<char, std::string> drives, std::string current_dir)
      : HostMachine(std::move(drives), std::move(current_dir), platform::ExpandedMemory::kDefaultKib) {}
  // A benchmark may stand its own file services in front of drives().
  using HostMachine::serve_files_through;

  void console_write(const char* bytes, size_t n) override { console_.feed(bytes, n); }
  // Nothing is painted.
  bool paint_due() override { return false; }
  void focus_on(const char*) override {}  // nobody looks
  void focus_on_pair(const char*, const char*, const char*) override {}
  void notice(const char* text) override { std::fprintf(stderr, "futago: %s\n", text); }
  void gloss(platform::Gloss) override {}
  void drive_too_large(const char* drive) override {
    std::fprintf(stderr, "%s\n", platform::too_many_directories_line(drive, drives().host_path(drive)).c_str());
  }
  void notice_on(const char* dos_path, const char* text) override {
    std::fprintf(stderr, "futago: %s: %s\n", drives().host_path(dos_path).c_str(), text);
  }
  platform::Keystroke read_keystroke() override { std::_Exit(1); }
  void flush_keyboard() override {}
  platform::TimeOfDay time_of_day() override {
    ++seconds_;
    return platform::TimeOfDay{12, static_cast<int>(seconds_ / 60 % 60), static_cast<int>(seconds_ % 60), 0};
  }
  void idle() override {}
  [[noreturn]] void terminate(int status) override { std::_Exit(status); }

 private:
  platform::ConsoleDevice console_;
  long seconds_ = 0;
};
