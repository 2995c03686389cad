// The DOS file services over Linux directories: drive letters mapped onto
// host directories (drive_roots.h), 8.3 names and aliases (dir_listing.h),
// and path resolution that never follows a symbolic link or leaves a drive
// (held_dirs.h); open files (file_handles.h), files opened ahead
// (files_ahead.h) and files set aside for
// deletion (aside_files.h). Shared by every machine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/file_services.h"

namespace platform {

class HostDrives : public FileServices {
 public:
  // roots: drive letter (A-Z) -> host directory. current_dir: the host's
  // current directory, from which function 47h and paths without a drive
  // are answered.
  HostDrives(std::map<char, std::string> roots, std::string current_dir);
  ~HostDrives() override;

  // True when the current directory lies inside one of the drives.
  bool has_start_drive() const;

  int find_first(const char* pattern, uint8_t attr, FindData& out) override;
  int find_next(FindData& data) override;
  int open_read(const char* path, int& handle) override;
  long read(int handle, void* buffer, size_t n) override;
  int seek(int handle, uint64_t offset) override;
  void read_many(ReadAt* reads, size_t n) override;
  void compare_many(ReadAt* reads, size_t n, uint8_t* same) override;
  void close(int handle) override;
  int identify(int handle, FileIdentity& out) override;
  int identify_path(const char* path, FileIdentity& out) override;
  int identify_named(const char* path, FileIdentity& out) override;
  int set_aside(const char* path, AsideFile& out) override;
  int delete_aside(const AsideFile& file) override;
  int put_back(const AsideFile& file) override;
  void hold_directories(bool on) override;
  size_t read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) override;
  void open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n, uint64_t head_bytes) override;
  bool seen_ahead(int handle, BytesSeen& out) override;
  int get_current_dir(char* buffer, size_t size) override;
  const char* failure_reason() override;

  // The host path a DOS path stands for: the host name its last name was
  // given for, in the directory it leads to, even after that entry is gone
  // (an alias keeps meaning its file); empty when the directory cannot be
  // reached or the name was never given.
  std::string host_path(const char* dos_path);
  // The host path of the directory a DOS path names, and the host name
  // behind each name presented in it so far (by the name as given by
  // canonical_dos_name); false when the path names no directory.
  bool host_names(const char* dos_dir, std::string& host_dir, std::unordered_map<std::string, std::string>& names);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
