// The DOS file services as one interface: what the program asks of its
// drives, answered on Linux by HostDrives (host_drives.h) and, in tests,
// by the scripted faults in front of them (scripted_faults.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/digest.h"

namespace platform {

// DOS error codes returned by the file services (0 = success).
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNoMoreFiles = 18,
};

// DOS attribute bits.
constexpr uint8_t kAttrReadOnly = 1;
constexpr uint8_t kAttrHidden = 2;
constexpr uint8_t kAttrSystem = 4;
constexpr uint8_t kAttrDirectory = 16;
// Not a DOS attribute: find first presents directories alone, as a walk of
// the tree wants them; the files need not be looked at, and a directory's
// attributes are its name's (hidden) alone.
constexpr uint8_t kAttrOnlyDirectories = 128;

// What find first / find next leave behind for the caller (the DTA).
struct FindData {
  int search = -1;     // the machine's number for this directory search
  uint8_t attr = 0;
  uint64_t size = 0;   // below 10,000,000,000: larger files are not presented
  char name[13] = {};  // the 8.3 name in code page 932, NUL-terminated
};

// Identity of a host file as it was when looked at.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  // Of an open file below an overlay mount or one of its layers: non-zero,
  // and the same for every path at which that overlay has one file (its
  // mount point's, its upper and lower directories'), whatever inode each
  // reports.
  uint64_t layered = 0;
  // While an overlay whose layers could not be found bears on a drive,
  // every open file's: a number from its name in the low 32 bits, and in
  // the high ones that overlay's, for a file below its mount point (0 for
  // one below none). Such an overlay may show any file of a drive as one of
  // its own, at any path ending in that name.
  uint64_t unplaced = 0;
};

// True when two identities are one host file: the same device and inode
// (hard links included); the same inode, size, and modification and
// change times to the nanosecond on two devices, as an overlay shows a
// file it has not copied up under its own device and under the device of
// the directory beneath; one overlay's file at one path; or a file below
// an overlay whose layers could not be found and a file of its name
// outside it. Taking two such files for one costs a pair not shown; the
// other way round a file would be its own copy.
bool same_host_file(const FileIdentity& a, const FileIdentity& b);
// The same file as when it was looked at before, and not written to since:
// what a deletion asks of the copy and its partner before it unlinks.
bool unchanged_since(const FileIdentity& now, const FileIdentity& then);

// A file moved on its way to deletion into a directory of its own, made
// for it beside it, where no one else can put a file: what is removed is
// whatever the move caught, and nothing can take its place there.
struct AsideFile {
  int id = -1;            // the machine's number for it
  FileIdentity identity;  // of the entry moved, taken after the move
  char name[512] = {};    // where it is, below its own directory, for a
                          // report ("DIR\NAME", code page 932, "?" for
                          // what the code page cannot hold)
};

// One of several reads made at once (read_many): `n` bytes of an open file
// from `offset`.
struct ReadAt {
  int handle = -1;
  uint64_t offset = 0;
  void* buffer = nullptr;
  size_t n = 0;
  long got = 0;          // the bytes read, fewer only where the file ends; -1 when the read failed
  char reason[96] = {};  // for a read that failed, the host's reason, as failure_reason tells it
};

// Whether two reads brought all they asked for, the same bytes.
bool same_bytes(const ReadAt& a, const ReadAt& b);

// The last block of a file, as the threads that open files ahead digest it.
constexpr size_t kLastBlockBytes = 4096;

// What the threads that opened a file ahead saw of its bytes, taken while
// they had them (open_ahead), for a file unchanged since: the digests of
// its last block, of all of a short file and of the first head_bytes of a
// longer one, and the first file opened ahead in the same call with its
// size whose bytes, all of them, they found the same, compared byte for
// byte, as that file was when opened.
struct BytesSeen {
  bool last_block = false;
  Digest last_block_digest;
  bool whole = false;
  Digest whole_digest;
  bool head = false;
  Digest head_digest;
  bool twin = false;
  FileIdentity twin_identity;
};

class FileServices {
 public:
  virtual ~FileServices() = default;

  // Paths are DOS paths in code page 932 ("C:\DIR\NAME.EXT").
  virtual int find_first(const char* pattern, uint8_t attr, FindData& out) = 0;
  virtual int find_next(FindData& data) = 0;
  virtual int open_read(const char* path, int& handle) = 0;
  // Returns the number of bytes read (0 at the end), or -1 on failure.
  virtual long read(int handle, void* buffer, size_t n) = 0;
  // Function 42h from the start of the file: the next read begins at
  // `offset`. kDosInvalidHandle for a handle that is not open.
  virtual int seek(int handle, uint64_t offset) = 0;
  // Several reads at once, side by side where the machine can, with what
  // each would give as a seek to its offset and reads to its n bytes or
  // the file's end, made in order: the next read of a file begins where
  // its last one here ended.
  virtual void read_many(ReadAt* reads, size_t n) = 0;
  // read_many of reads in pairs, each pair's bytes then compared where
  // they were read: same[k] tells same_bytes of reads 2k and 2k + 1.
  virtual void compare_many(ReadAt* reads, size_t n, uint8_t* same) = 0;
  virtual void close(int handle) = 0;
  virtual int identify(int handle, FileIdentity& out) = 0;
  // The regular file a path names now, its directories walked afresh.
  virtual int identify_path(const char* path, FileIdentity& out) = 0;
  // The regular file a path names now, reached as open_read reaches it
  // (through the directories held) and looked at without being opened.
  virtual int identify_named(const char* path, FileIdentity& out) = 0;
  // Deletion in two steps. set_aside moves the regular file a path names
  // into a new directory "NAME.futago-delete-<pid>" beside it, open to its
  // owner alone; then either delete_aside removes it, whatever its
  // permissions, if it is still the file set aside, or put_back gives it
  // its name again, never replacing an entry that took the name meanwhile
  // (the file then stays in that directory). The directory goes once it is
  // empty. An aside is done with after a delete_aside that succeeded or
  // after put_back. Between set_aside and the step that ends the aside,
  // Ctrl-C, SIGTERM and SIGHUP wait, so that they end the program only
  // with the file deleted or back under its name.
  virtual int set_aside(const char* path, AsideFile& out) = 0;
  virtual int delete_aside(const AsideFile& file) = 0;
  virtual int put_back(const AsideFile& file) = 0;
  // While on, the file services may keep what they walked through for the
  // next calls; switching it either way lets go of all of it.
  virtual void hold_directories(bool on) = 0;
  // While directories are held: the directories named (DOS paths) may be
  // read now, all at once, for the directory searches with this search
  // attribute that follow. How many of them, from the first, it went
  // through (at least one): as many as may be held at once, so the others
  // are for another call.
  virtual size_t read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) = 0;
  // While directories are held: the regular files named (DOS paths) may be
  // opened from now on, all at once and while the program goes on, with
  // the last end_bytes[k] of each read (all of a shorter one) and its first
  // `head_bytes` asked of the disk, for the open_read and the reads of them
  // that follow. Each call first waits for the files of the call before (a
  // call with none only waits). Nothing is said of a file that cannot be
  // opened ahead: its open_read tries it afresh. Files of one size whose
  // last blocks agree with another's of the call are read whole too (up to
  // some MiB), and each is compared with the first file before it of its
  // size and digest, of its first head_bytes for a longer one (seen_ahead).
  virtual void open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n, uint64_t head_bytes) = 0;
  // What was seen of an open file's bytes when it was opened ahead; false
  // when it was not, or nothing was.
  virtual bool seen_ahead(int handle, BytesSeen& out) = 0;
  // Function 47h as the program uses it: the full path of the current
  // directory ("C:\" at a drive's root) in a buffer of `size` bytes.
  virtual int get_current_dir(char* buffer, size_t size) = 0;
  // Why the last find_first, open_read, identify_named, read, set_aside,
  // delete_aside or put_back that failed did, as the host tells it
  // ("Input/output error", "Permission denied"), for a notice; empty when
  // it failed for no reason of the host's (a short read, an empty
  // directory are no failures).
  // Asked right after the failure: the next call of any of them forgets
  // it.
  virtual const char* failure_reason() = 0;
};

// File services in front of others: each call passes on to them, except
// where a class built on this one does something of its own first.
class FileServicesFront : public FileServices {
 public:
  explicit FileServicesFront(FileServices& behind) : behind_(behind) {}

  int find_first(const char* pattern, uint8_t attr, FindData& out) override {
    return behind_.find_first(pattern, attr, out);
  }
  int find_next(FindData& data) override { return behind_.find_next(data); }
  int open_read(const char* path, int& handle) override { return behind_.open_read(path, handle); }
  long read(int handle, void* buffer, size_t n) override { return behind_.read(handle, buffer, n); }
  int seek(int handle, uint64_t offset) override { return behind_.seek(handle, offset); }
  void read_many(ReadAt* reads, size_t n) override { behind_.read_many(reads, n); }
  void compare_many(ReadAt* reads, size_t n, uint8_t* same) override { behind_.compare_many(reads, n, same); }
  void close(int handle) override { behind_.close(handle); }
  int identify(int handle, FileIdentity& out) override { return behind_.identify(handle, out); }
  int identify_path(const char* path, FileIdentity& out) override { return behind_.identify_path(path, out); }
  int identify_named(const char* path, FileIdentity& out) override { return behind_.identify_named(path, out); }
  int set_aside(const char* path, AsideFile& out) override { return behind_.set_aside(path, out); }
  int delete_aside(const AsideFile& file) override { return behind_.delete_aside(file); }
  int put_back(const AsideFile& file) override { return behind_.put_back(file); }
  void hold_directories(bool on) override { behind_.hold_directories(on); }
  size_t read_ahead(const char* const* dos_dirs, size_t n, uint8_t attr) override {
    return behind_.read_ahead(dos_dirs, n, attr);
  }
  void open_ahead(const char* const* dos_paths, const uint64_t* end_bytes, size_t n, uint64_t head_bytes) override {
    behind_.open_ahead(dos_paths, end_bytes, n, head_bytes);
  }
  bool seen_ahead(int handle, BytesSeen& out) override { return behind_.seen_ahead(handle, out); }
  int get_current_dir(char* buffer, size_t size) override { return behind_.get_current_dir(buffer, size); }
  const char* failure_reason() override { return behind_.failure_reason(); }

 protected:
  FileServices& behind() { return behind_; }
  // read_many as this front's own seeks and reads, one after another, for
  // a front that does something of its own to reads.
  void read_many_in_turn(ReadAt* reads, size_t n);
  // compare_many as this front's read_many and a comparison after it.
  void compare_many_by_reads(ReadAt* reads, size_t n, uint8_t* same);

 private:
  FileServices& behind_;
};

}  // namespace platform
