// The file services as a test scripts them: the real ones behind failures
// and races injected in front of them (the services not named here pass
// straight on), by operation and by a part of the
// path the program gave.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_services.h"

namespace platform {

class ScriptedFaults : public FileServicesFront {
 public:
  explicit ScriptedFaults(FileServices& real) : FileServicesFront(real) {}

  // The next `times` calls (-1: all) of the operation on a path that
  // contains `path_part` (as the program wrote it, code page 932) fail with
  // `error` (read fails with -1, for a handle opened on such a path; the
  // operations on a file set aside go by the path it was set aside from),
  // and for the host's reason `host_errno` (0: none).
  // kOpenAhead: a file opened ahead (open_ahead) fails to be, as a file
  // the threads cannot open; its open_read then opens it as usual.
  enum class Op { kFind, kOpen, kRead, kSetAside, kDelete, kPutBack, kOpenAhead };
  void fail(Op op, const std::string& path_part, int error, int times, int host_errno);
  // Races: the step runs once, just before the next call of the operation
  // on a matching path; for kOpenAhead, just after the file was opened
  // ahead, so that it changes before the search reads it.
  void before(Op op, const std::string& path_part, std::function<void()> step);

  int find_first(const char* pattern, uint8_t attr, FindData& out) override;
  void open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n, uint64_t head_bytes) override;
  int open_read(const char* path, int& handle) override;
  long read(int handle, void* buffer, size_t n) override;
  // Through read() above, so that its failures and races hold for these too.
  void read_many(ReadAt* reads, size_t n) override { read_many_in_turn(reads, n); }
  // Through read() above when a read of one of the files may fail or race;
  // else compared where they are read, as the drives compare them.
  void compare_many(ReadAt* reads, size_t n, uint8_t* same) override;
  // Nothing is seen while a read may fail or race: those the program
  // would make instead must meet them.
  bool seen_ahead(int handle, BytesSeen& out) override;
  void close(int handle) override;
  // Never made to fail here; the host's reason when it fails there.
  int identify_named(const char* path, FileIdentity& out) override;
  int set_aside(const char* path, AsideFile& out) override;
  int delete_aside(const AsideFile& file) override;
  int put_back(const AsideFile& file) override;
  // Of the last operation that can be made to fail.
  const char* failure_reason() override { return reason_.c_str(); }

 private:
  struct Failure {
    Op op;
    std::string path_part;
    int error;
    int times;  // -1: every time
    int host_errno;
  };
  struct Race {
    Op op;
    std::string path_part;
    std::function<void()> step;
  };

  int intercept(Op op, const std::string& path);
  bool run_race(Op op, const std::string& path);
  int take_failure(Op op, const std::string& path);
  // Whether a race or a live failure is scripted for op on the path, or
  // on any path when none is given.
  bool scripted(Op op, const std::string* path) const;
  std::string set_aside_from(int aside) const;

  std::string reason_;
  std::vector<Failure> failures_;
  std::vector<Race> races_;
  std::map<int, std::string> open_paths_;   // handle -> the path it was opened by
  std::map<int, std::string> aside_paths_;  // aside -> the path it was set aside from
};

}  // namespace platform
