// The DOS file services over Linux directories: drive letters mapped onto
// host directories, 8.3 names and aliases, and path resolution that never
// follows a symbolic link or leaves a drive. Shared by both machines.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/machine.h"

namespace platform {

class HostDrives {
 public:
  // roots: drive letter (A-Z) -> host directory. current_dir: the host's
  // current directory, from which function 47h and paths without a drive
  // are answered.
  HostDrives(std::map<char, std::string> roots, std::string current_dir);
  ~HostDrives();

  // True when the current directory lies inside one of the drives.
  bool has_start_drive() const;

  int find_first(const char* pattern, uint8_t attr, FindData& out);
  int find_next(FindData& data);
  int open_read(const char* path, int& handle);
  long read(int handle, void* buffer, size_t n);
  int seek(int handle, uint64_t offset);
  void close(int handle);
  int identify(int handle, FileIdentity& out);
  int identify_path(const char* path, FileIdentity& out);
  int set_aside(const char* path, AsideFile& out);
  int delete_aside(const AsideFile& file);
  int put_back(const AsideFile& file);
  int get_current_dir(char* buffer, size_t size);
  // Why the last find_first, open_read, read, set_aside, delete_aside or
  // put_back that failed did (Machine::failure_reason).
  const char* failure_reason() const;
  // While on, directories walked to for an open are kept for the next
  // opens; switching it either way lets every kept one go.
  void hold_directories(bool on);
  // While directories are held: the directories named are read now, all
  // at once, for the directory searches with this attribute that follow.
  void read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr);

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
