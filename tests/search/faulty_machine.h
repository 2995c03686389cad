// The scripted machine with faults of its own on one file, the one opened by
// a path that contains `path_part`: reads that bring fewer bytes than asked
// for, reads that fail after some have succeeded, and a change of the host
// file after its first read. It also counts the files left open, keeps
// the paths of the files opened and of those read, and counts the bytes
// read through each.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/scripted_machine.h"

namespace test {

class FaultyMachine : public platform::ScriptedMachine {
 public:
  explicit FaultyMachine(Options options) : ScriptedMachine(std::move(options)), faulty_(*this) {
    serve_files_through(faulty_);
  }

  std::string path_part;
  size_t read_cap = 0;             // non-zero: no read brings more bytes
  int reads_before_failure = -1;   // -1: reads never fail
  std::function<void()> after_first_read;
  int open_files = 0;
  std::set<std::string> opened;
  std::set<std::string> read_from;
  std::map<std::string, size_t> bytes_read;  // by the path opened

 private:
  // In front of the scripted machine's own file services.
  class Faulty : public platform::FileServicesFront {
   public:
    explicit Faulty(FaultyMachine& m) : FileServicesFront(m.scripted_files()), m_(m) {}

    int open_read(const char* path, int& handle) override {
      int e = behind().open_read(path, handle);
      if (e != 0) return e;
      ++m_.open_files;
      path_of_[handle] = path;
      m_.opened.insert(path);
      if (!m_.path_part.empty() && std::string(path).find(m_.path_part) != std::string::npos) {
        faulty_handle_ = handle;
        reads_ = 0;
      }
      return e;
    }

    void close(int handle) override {
      --m_.open_files;
      if (handle == faulty_handle_) faulty_handle_ = -1;
      behind().close(handle);
    }

    long read(int handle, void* buffer, size_t n) override {
      const std::string& path = path_of_[handle];
      m_.read_from.insert(path);
      long got = handle == faulty_handle_ ? faulty_read(handle, buffer, n) : behind().read(handle, buffer, n);
      if (got > 0) m_.bytes_read[path] += static_cast<size_t>(got);
      return got;
    }

    void read_many(platform::ReadAt* reads, size_t n) override { read_many_in_turn(reads, n); }
    // Compared where they are read, as the drives compare them, unless the
    // faulty file is among them with a fault to make.
    void compare_many(platform::ReadAt* reads, size_t n, uint8_t* same) override {
      for (size_t k = 0; k < n; ++k) {
        if (has_faults() && reads[k].handle == faulty_handle_) {
          compare_many_by_reads(reads, n, same);
          return;
        }
      }
      behind().compare_many(reads, n, same);
      for (size_t k = 0; k < n; ++k) {
        const std::string& path = path_of_[reads[k].handle];
        m_.read_from.insert(path);
        if (reads[k].got > 0) m_.bytes_read[path] += static_cast<size_t>(reads[k].got);
      }
    }

    // Nothing seen ahead while there are faults to make: the reads must
    // meet them.
    bool seen_ahead(int handle, platform::BytesSeen& out) override {
      return !has_faults() && behind().seen_ahead(handle, out);
    }

   private:
    bool has_faults() const { return m_.reads_before_failure >= 0 || m_.read_cap != 0 || m_.after_first_read; }

    long faulty_read(int handle, void* buffer, size_t n) {
      if (m_.reads_before_failure >= 0 && reads_ >= m_.reads_before_failure) return -1;
      if (m_.read_cap != 0 && n > m_.read_cap) n = m_.read_cap;
      long got = behind().read(handle, buffer, n);
      if (++reads_ == 1 && m_.after_first_read) m_.after_first_read();
      return got;
    }

    FaultyMachine& m_;
    std::map<int, std::string> path_of_;
    int faulty_handle_ = -1;
    int reads_ = 0;
  };

  Faulty faulty_;
};

}  // namespace test
