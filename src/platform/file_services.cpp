/*
 * Compares files by identity and reads by their bytes, and gives a front ways to do batches of
 * reads through its own virtual seek, read and read_many, so that what it does to them still takes
 * effect.
 */
#include "platform/file_services.h"

#include <cstdio>
#include <cstring>

namespace platform {

bool same_host_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.layered != 0 && a.layered == b.layered) return true;
  // 0x100000007 and 0x7 match: one name, but only the first below the overlay. Equal values are
  // left to the inodes.
  if (a.unplaced != 0 && b.unplaced != 0 && a.unplaced != b.unplaced &&
      static_cast<uint32_t>(a.unplaced) == static_cast<uint32_t>(b.unplaced)) {
    return true;
  }
  if (a.inode != b.inode) return false;
  if (a.device == b.device) return true;
  return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns;
}

bool unchanged_since(const FileIdentity& now, const FileIdentity& then) {
  return now.device == then.device && now.inode == then.inode && now.size == then.size &&
         now.mtime_ns == then.mtime_ns;
}

bool same_bytes(const ReadAt& a, const ReadAt& b) {
  // A read cut short by the file's end never counts, even if both stop at one place.
  return a.n == b.n && a.got == static_cast<long>(a.n) && b.got == static_cast<long>(b.n) &&
         std::memcmp(a.buffer, b.buffer, a.n) == 0;
}

void FileServicesFront::compare_many_by_reads(ReadAt* reads, size_t n, uint8_t* same) {
  read_many(reads, n);
  for (size_t k = 0; k + 1 < n; k += 2) same[k / 2] = same_bytes(reads[k], reads[k + 1]);
}

void FileServicesFront::read_many_in_turn(ReadAt* reads, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    ReadAt& r = reads[k];
    r.got = 0;
    r.reason[0] = 0;
    if (seek(r.handle, r.offset) != kDosOk) {
      r.got = -1;
      continue;
    }
    char* into = static_cast<char*>(r.buffer);
    // A short read is followed by another for the rest; only 0 bytes mark the end.
    while (static_cast<size_t>(r.got) < r.n) {
      long got = read(r.handle, into + r.got, r.n - static_cast<size_t>(r.got));
      if (got < 0) {
        r.got = -1;
        std::snprintf(r.reason, sizeof r.reason, "%s", failure_reason());
        break;
      }
      if (got == 0) break;
      r.got += got;
    }
  }
}

}  // namespace platform
