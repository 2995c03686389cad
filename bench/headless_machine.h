// A machine for benchmarks: the real file services over host directories
// and real expanded memory, a console that only keeps its cell model (no
// terminal, no byte log), a clock that moves a second at every reading, and
// no keys.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

#include "platform/console_device.h"
#include "platform/expanded_memory.h"
#include "platform/host_drives.h"
#include "platform/machine.h"

class HeadlessMachine : public platform::Machine {
 public:
  HeadlessMachine(std::map<char, std::string> drives, std::string current_dir)
      : drives_(std::move(drives), std::move(current_dir)), ems_(platform::ExpandedMemory::kDefaultKib) {}

  platform::HostDrives& drives() { return drives_; }

  void console_write(const char* bytes, size_t n) override { console_.feed(bytes, n); }
  // Nothing is painted.
  bool paint_due() override { return false; }
  void focus_on(const char*) override {}  // nobody looks
  platform::Keystroke read_keystroke() override { std::_Exit(1); }
  void flush_keyboard() override {}
  int find_first(const char* p, uint8_t a, platform::FindData& out) override { return drives_.find_first(p, a, out); }
  int find_next(platform::FindData& d) override { return drives_.find_next(d); }
  int open_read(const char* path, int& handle) override { return drives_.open_read(path, handle); }
  long read(int handle, void* buffer, size_t n) override { return drives_.read(handle, buffer, n); }
  int seek(int handle, uint64_t offset) override { return drives_.seek(handle, offset); }
  void close(int handle) override { drives_.close(handle); }
  int identify(int handle, platform::FileIdentity& out) override { return drives_.identify(handle, out); }
  int identify_path(const char* path, platform::FileIdentity& out) override {
    return drives_.identify_path(path, out);
  }
  int set_aside(const char* path, platform::AsideFile& out) override { return drives_.set_aside(path, out); }
  int delete_aside(const platform::AsideFile& file) override { return drives_.delete_aside(file); }
  int put_back(const platform::AsideFile& file) override { return drives_.put_back(file); }
  void hold_directories(bool on) override { drives_.hold_directories(on); }
  void read_ahead(const char* const* dos_dirs, size_t n) override { drives_.read_ahead(dos_dirs, n); }
  int get_current_dir(char* buffer, size_t size) override { return drives_.get_current_dir(buffer, size); }
  int ems_total_pages() override { return ems_.total_pages(); }
  int ems_free_pages() override { return ems_.free_pages(); }
  int ems_allocate(int pages) override { return ems_.allocate(pages); }
  int ems_free(int handle) override { return ems_.release(handle); }
  uint8_t* ems_memory(int handle) override { return ems_.memory(handle); }
  platform::TimeOfDay time_of_day() override {
    ++seconds_;
    return platform::TimeOfDay{12, static_cast<int>(seconds_ / 60 % 60), static_cast<int>(seconds_ % 60), 0};
  }
  void idle() override {}
  [[noreturn]] void terminate(int status) override { std::_Exit(status); }

 private:
  platform::HostDrives drives_;
  platform::ExpandedMemory ems_;
  platform::ConsoleDevice console_;
  long seconds_ = 0;
};
