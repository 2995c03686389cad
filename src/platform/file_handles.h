// The files open for reading, by DOS handle: each a host descriptor and
// the file as it was when opened. Reads are positioned, so a seek costs no
// call to the host; a read of the end or the head of a file opened ahead
// (files_ahead.h) is answered from the bytes read with it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/failure_reason.h"
#include "platform/files_ahead.h"
#include "platform/owned_fd.h"

namespace platform {

class FileHandles {
 public:
  // Takes the descriptor of a regular file; gives its handle.
  int add(Fd fd, const struct stat& st, uint64_t layered, uint64_t unplaced);
  // The same for a file opened ahead, with the end read with it.
  int add(FileAhead f, uint64_t layered, uint64_t unplaced);
  long read(int handle, void* buffer, size_t n, FailureReason& reason);
  int seek(int handle, uint64_t offset);
  // Positioned reads on the workers (thread_slices.h), each file left
  // where its last read ended; with `same`, in pairs compared by the
  // worker that read them (same_bytes).
  void read_many(ReadAt* reads, size_t n, uint8_t* same = nullptr);
  void close(int handle);
  // The handle closed, its host descriptor given to the caller to close.
  Fd release(int handle);
  int identify(int handle, FileIdentity& out) const;
  // What was seen of the file's bytes when it was opened ahead.
  bool seen_ahead(int handle, BytesSeen& out) const;

 private:
  // The host fd (not open when free) and the file as it was opened.
  struct OpenFile {
    Fd fd;
    struct stat st;
    uint64_t layered = 0;
    uint64_t unplaced = 0;
    uint64_t position = 0;
    // Its last bytes, up to its end, when they were read ahead.
    std::unique_ptr<uint8_t[]> end;
    size_t end_size = 0;
    uint64_t end_from = 0;
    bool end_read = false;
    // Its first bytes, when they were read ahead.
    HeadBuffer head;
    size_t head_size = 0;
    BytesSeen seen;
  };
  static long read_from_end(OpenFile& f, char* into, size_t n);
  OpenFile* find(int handle);
  const OpenFile* find(int handle) const;

  std::vector<OpenFile> handles_;
};

}  // namespace platform
