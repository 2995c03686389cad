// What every machine on the host's directories shares: the DOS file
// services answered by a HostDrives and expanded memory by an
// ExpandedMemory. The real machine, the scripted one and the benchmarks'
// add their console, keyboard, clock and termination, and the scripted one
// its faults in front of the file services.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/expanded_memory.h"
#include "platform/host_drives.h"
#include "platform/machine.h"

namespace platform {

class HostMachine : public Machine {
 public:
  // roots and current_dir as HostDrives takes them; ems_kib as
  // ExpandedMemory takes it.
  HostMachine(std::map<char, std::string> roots, std::string current_dir, long ems_kib)
      : drives_(std::move(roots), std::move(current_dir)), ems_(ems_kib) {}

  HostDrives& drives() { return drives_; }
  const HostDrives& drives() const { return drives_; }

  int find_first(const char* pattern, uint8_t attr, FindData& out) override {
    on_file_service();
    return drives_.find_first(pattern, attr, out);
  }
  int find_next(FindData& data) override {
    on_file_service();
    return drives_.find_next(data);
  }
  int open_read(const char* path, int& handle) override {
    on_file_service();
    return drives_.open_read(path, handle);
  }
  long read(int handle, void* buffer, size_t n) override {
    on_file_service();
    return drives_.read(handle, buffer, n);
  }
  int seek(int handle, uint64_t offset) override {
    on_file_service();
    return drives_.seek(handle, offset);
  }
  void close(int handle) override {
    on_file_service();
    drives_.close(handle);
  }
  int identify(int handle, FileIdentity& out) override {
    on_file_service();
    return drives_.identify(handle, out);
  }
  int identify_path(const char* path, FileIdentity& out) override {
    on_file_service();
    return drives_.identify_path(path, out);
  }
  int set_aside(const char* path, AsideFile& out) override {
    on_file_service();
    return drives_.set_aside(path, out);
  }
  int delete_aside(const AsideFile& file) override {
    on_file_service();
    return drives_.delete_aside(file);
  }
  int put_back(const AsideFile& file) override {
    on_file_service();
    return drives_.put_back(file);
  }
  void hold_directories(bool on) override {
    on_file_service();
    drives_.hold_directories(on);
  }
  void read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) override {
    on_file_service();
    drives_.read_ahead(dos_dirs, n, attr);
  }
  int get_current_dir(char* buffer, size_t size) override {
    on_file_service();
    return drives_.get_current_dir(buffer, size);
  }
  const char* failure_reason() override { return drives_.failure_reason(); }
  char target_start_drive() override { return target_start_drive_; }
  void start_target_on(char letter) { target_start_drive_ = letter; }

  int ems_total_pages() override { return ems_.total_pages(); }
  int ems_free_pages() override { return ems_.free_pages(); }
  int ems_allocate(int pages) override { return ems_.allocate(pages); }
  int ems_free(int handle) override { return ems_.release(handle); }
  uint8_t* ems_memory(int handle) override { return ems_.memory(handle); }

 protected:
  // Each file service begins here, on the program's thread: the program
  // waits on the machine from now until the service returns.
  virtual void on_file_service() {}

 private:
  HostDrives drives_;
  ExpandedMemory ems_;
  char target_start_drive_ = 0;
};

}  // namespace platform
