/*
 * Serves reads of open files from the bytes read ahead where it can, and by positioned reads of
 * the host file otherwise. A handle is an index into handles_, and a slot whose descriptor is not
 * open is free: add fills the first such slot, release makes one, and find turns it away for the
 * other methods. The position is kept here, not in the descriptor, so that seek only sets a number
 * and several workers can read at once.
 */
#include "platform/file_handles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/host_identity.h"
#include "platform/thread_slices.h"

namespace platform {

int FileHandles::add(Fd fd, const struct stat& st, uint64_t layered, uint64_t unplaced) {
  OpenFile f;
  f.fd = std::move(fd);
  f.st = st;
  f.layered = layered;
  f.unplaced = unplaced;
  for (size_t h = 0; h < handles_.size(); ++h) {
    if (!handles_[h].fd.ok()) {
      handles_[h] = std::move(f);
      return static_cast<int>(h);
    }
  }
  handles_.push_back(std::move(f));
  return static_cast<int>(handles_.size() - 1);
}

int FileHandles::add(FileAhead f, uint64_t layered, uint64_t unplaced) {
  int handle = add(std::move(f.fd), f.st, layered, unplaced);
  // Looked up only after the add above, which may grow handles_ and move its entries.
  OpenFile& open = handles_[static_cast<size_t>(handle)];
  open.end = std::move(f.end);
  open.end_size = f.end_size;
  open.end_from = f.end_from;
  open.end_read = f.end_read;
  open.head = std::move(f.head);
  open.head_size = f.head_size;
  open.seen = f.seen;
  return handle;
}

FileHandles::OpenFile* FileHandles::find(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= handles_.size() || !handles_[handle].fd.ok()) return nullptr;
  return &handles_[handle];
}

const FileHandles::OpenFile* FileHandles::find(int handle) const {
  return const_cast<FileHandles*>(this)->find(handle);
}

long FileHandles::read(int handle, void* buffer, size_t n, FailureReason& reason) {
  OpenFile* f = find(handle);
  if (!f) return reason.failed(-1, EBADF);
  char* p = static_cast<char*>(buffer);
  // The end is tried first, also for a position at or past the file's end. A read that starts
  // before end_from goes to the file even if it runs into the end, unless the head holds all of
  // it.
  if (f->end_read && f->position >= f->end_from) return read_from_end(*f, p, n);
  if (f->position + n <= f->head_size) {
    std::memcpy(p, f->head.get() + f->position, n);
    f->position += n;
    return static_cast<long>(n);
  }
  size_t got = 0;
  int error = pread_fully(f->fd.get(), p, n, f->position, got);
  // The position moves by what was got even when the read failed part way.
  f->position += got;
  if (error != 0) return reason.failed(-1, error);
  return static_cast<long>(got);
}

void FileHandles::read_many(ReadAt* reads, size_t n, uint8_t* same) {
  struct Job {
    ReadAt* reads;
    std::vector<int> fds;
    std::vector<int> errors;
  } job{reads, std::vector<int>(n, -1), std::vector<int>(n, 0)};
  for (size_t k = 0; k < n; ++k) {
    if (OpenFile* f = find(reads[k].handle)) job.fds[k] = f->fd.get();
  }
  auto read = [&job](size_t k) {
    ReadAt& r = job.reads[k];
    size_t got = 0;
    job.errors[k] = job.fds[k] < 0 ? EBADF : pread_fully(job.fds[k], r.buffer, r.n, r.offset, got);
    r.got = job.errors[k] != 0 ? -1 : static_cast<long>(got);
  };
  // The table of open files is only read while the workers read. A pair is
  // compared where it was read, while its bytes are in that processor's
  // cache.
  if (same) {
    in_slices(n / 2, 1, [&](size_t from, size_t to) {
      for (size_t k = from; k < to; ++k) {
        read(2 * k);
        read(2 * k + 1);
        same[k] = same_bytes(job.reads[2 * k], job.reads[2 * k + 1]);
      }
    });
  } else {
    in_slices(n, 1, [&](size_t from, size_t to) {
      for (size_t k = from; k < to; ++k) read(k);
    });
  }
  // Positions are set here in array order, not by the workers: 100 bytes at 0 and then 100 at 500
  // of one handle leave it at 600, whichever was read first. A read that failed leaves its file's
  // position alone.
  for (size_t k = 0; k < n; ++k) {
    ReadAt& r = reads[k];
    r.reason[0] = 0;
    if (job.errors[k] != 0) {
      r.got = -1;
      std::snprintf(r.reason, sizeof r.reason, "%s", std::strerror(job.errors[k]));
    } else if (OpenFile* f = find(r.handle)) {
      f->position = r.offset + static_cast<uint64_t>(r.got);
    }
  }
}

// The file ended where its end was read: what lies past it is nothing.
long FileHandles::read_from_end(OpenFile& f, char* into, size_t n) {
  uint64_t end = f.end_from + f.end_size;
  // With the end at 10096, a read of 512 from 10000 gives 96 bytes; the test for a position past
  // it keeps the subtraction from wrapping.
  size_t got = f.position >= end ? 0 : static_cast<size_t>(std::min<uint64_t>(n, end - f.position));
  if (got > 0) std::memcpy(into, f.end.get() + (f.position - f.end_from), got);
  f.position += got;
  return static_cast<long>(got);
}

int FileHandles::seek(int handle, uint64_t offset) {
  OpenFile* f = find(handle);
  if (!f) return kDosInvalidHandle;
  f->position = offset;
  return kDosOk;
}

void FileHandles::close(int handle) { release(handle); }

Fd FileHandles::release(int handle) {
  OpenFile* f = find(handle);
  if (!f) return Fd();
  Fd fd = std::move(f->fd);
  // A later add replaces the whole entry, but until then the free slot would hold on to these
  // buffers.
  f->end.reset();
  f->end_size = 0;
  f->end_read = false;
  f->head.reset();
  f->head_size = 0;
  f->seen = BytesSeen{};
  return fd;
}

// The file as it was opened.
int FileHandles::identify(int handle, FileIdentity& out) const {
  const OpenFile* f = find(handle);
  if (!f) return kDosInvalidHandle;
  out = identity_of(f->st);
  out.layered = f->layered;
  out.unplaced = f->unplaced;
  return kDosOk;
}

bool FileHandles::seen_ahead(int handle, BytesSeen& out) const {
  const OpenFile* f = find(handle);
  // A twin is not asked about: see_alike records one only for a file with its whole or head
  // digest.
  if (!f || !(f->seen.last_block || f->seen.whole || f->seen.head)) return false;
  out = f->seen;
  return true;
}

}  // namespace platform
