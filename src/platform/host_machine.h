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

  FileServices& files() final {
    on_file_service();
    return *files_;
  }
  const char* failure_reason() final { return files_->failure_reason(); }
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
  // The program's file services go through `services` (which stands in
  // front of drives()) from now on.
  void serve_files_through(FileServices& services) { files_ = &services; }

 private:
  HostDrives drives_;
  FileServices* files_ = &drives_;
  ExpandedMemory ems_;
  char target_start_drive_ = 0;
};

}  // namespace platform
