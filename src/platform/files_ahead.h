// Regular files opened ahead of the program's open_read, several at once on
// the worker threads, each with its last bytes read: a search that knows
// which files it will compare finds them open and their ends in memory, and
// its own thread waits on no open and no read of a last block.
//
// A file is looked at before it is opened, and opened without following a
// link or waiting on anything, exactly as an open_read opens it. A file
// that cannot be opened ahead is left to the open_read, which tries it
// afresh and tells why it fails.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_services.h"
#include "platform/owned_fd.h"
#include "platform/thread_slices.h"

namespace platform {

struct DosNameTable;

// Descriptors of files done with that wait, at most, for the threads that
// open files ahead to close them.
constexpr size_t kMostClosingLater = 160;

// Buffers for the heads of long files read ahead, made when first needed
// and then lent to the threads again and again: a fresh buffer of a head's
// size costs a map, a fault a page and an unmap that stops every thread's
// processor.
class HeadBuffers {
 public:
  HeadBuffers(size_t count, size_t bytes);
  ~HeadBuffers();
  HeadBuffers(const HeadBuffers&) = delete;
  HeadBuffers& operator=(const HeadBuffers&) = delete;
  size_t bytes() const { return bytes_; }
  // nullptr when every buffer is lent; on any thread.
  uint8_t* lend();
  void give_back(uint8_t* buffer);

 private:
  size_t count_;
  size_t bytes_;
  std::mutex mutex_;
  size_t made_ = 0;
  std::vector<uint8_t*> free_;  // every one made, when none is lent
};

// A lent head buffer goes back where it came from.
struct HeadGoesBack {
  std::shared_ptr<HeadBuffers> to;
  void operator()(uint8_t* buffer) const { to->give_back(buffer); }
};
using HeadBuffer = std::unique_ptr<uint8_t[], HeadGoesBack>;

// A file as it was opened ahead.
struct FileAhead {
  Fd fd;
  struct stat st {};
  // Its last bytes, from end_from to its end (end_size of them), when they
  // were read and the file ended there. Made by the thread that asked for
  // the file, which lets go of them too: memory freed on a thread other
  // than its maker's waits for the lock of the maker's memory, which that
  // thread may hold for a while.
  std::unique_ptr<uint8_t[]> end;
  size_t end_size = 0;
  uint64_t end_from = 0;
  bool end_read = false;
  // Its first head_size bytes, when it is longer than its end and a head
  // buffer was free.
  HeadBuffer head;
  size_t head_size = 0;
  // What the thread saw of its bytes.
  BytesSeen seen;
};

class FilesAhead {
 public:
  // A file to open: its directory, that directory's names, its host name
  // there, and how many of its last bytes to read.
  struct Wanted {
    std::shared_ptr<const Fd> dir;
    const DosNameTable* names;
    std::string host;
    uint64_t end_bytes;
  };

  // At most this many descriptors are kept open ahead, those of the
  // directories the files are being opened from included; the oldest files
  // go first.
  void set_room(size_t room);
  size_t room() const { return room_; }
  bool has(const DosNameTable* dir, const std::string& host) const;
  // Starts opening the files, on threads of their own while the caller
  // goes on, reading the last bytes each asks for (all of a shorter one)
  // and the first `head_bytes` of a longer one, while head buffers are
  // free (else the disk is asked for them); then, once all are read, the
  // files of a size whose last blocks agree are compared, the short ones
  // read whole (file_services.h, open_ahead and seen_ahead). The files of
  // the call before are settled first. The threads hold a share of each
  // file's directory: one the caller lets go of meanwhile stays open until
  // they are done, so that its number is never another's while they use it.
  void open(const std::vector<Wanted>& files, uint64_t head_bytes);
  // Waits for the files being opened, which can then be taken.
  void settle();
  // The file opened ahead as `host` in the directory, taken (once it is
  // open); false when it was not opened ahead. When it changed after it was
  // opened ahead, its stat is taken again and its end is read again by the
  // reads that want it.
  bool take(const DosNameTable* dir, const std::string& host, FileAhead& out);
  // A file done with is closed by the threads with the next files they
  // open: a close costs the caller as much as an open.
  void close_later(Fd fd);
  void clear();

 private:
  struct Key {
    const DosNameTable* dir;
    std::string host;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<std::string>()(k.host) ^ reinterpret_cast<uintptr_t>(k.dir) * 0x9E3779B97F4A7C15ULL;
    }
  };

  // The files being opened, and what the threads open them with; files of
  // a size whose last blocks agree are looked at together once all are
  // open.
  struct Opening {
    std::vector<Key> keys;
    std::vector<int> dirfds;  // of `dirs`, by file
    std::vector<uint64_t> end_bytes;
    std::vector<std::shared_ptr<const Fd>> dirs;
    std::vector<FileAhead> opened;
    std::vector<Fd> closing;
    std::unordered_set<Key, KeyHash> pending;
    uint64_t head_bytes = 0;
    std::shared_ptr<HeadBuffers> heads;  // none on few processors
    std::unique_ptr<std::atomic<size_t>> left_to_open = std::make_unique<std::atomic<size_t>>(0);
    std::unique_ptr<std::atomic<size_t>> left_to_read = std::make_unique<std::atomic<size_t>>(0);
  };

  void make_room(size_t wanted);
  static void see_alike_to(Opening& o, size_t k);

  std::unordered_map<Key, FileAhead, KeyHash> files_;
  std::deque<Key> order_;  // oldest first; some may have been taken
  size_t room_ = 0;
  std::shared_ptr<HeadBuffers> heads_;
  std::vector<Fd> closing_;
  Opening opening_;
  // Declared last, so that it finishes before what its threads use goes.
  BackgroundSlices background_;
};

}  // namespace platform
