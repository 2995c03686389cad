#include "platform/files_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/held_dirs.h"
#include "platform/thread_slices.h"

namespace platform {
namespace {

// Files opened ahead are handed to the threads this many at a time.
constexpr size_t kFilesPerSlice = 8;

bool same_file_still(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// One byte past the end is asked for too: a read that brings exactly the
// bytes up to the end shows that the file ends there.
void read_end(FileAhead& f, uint64_t end_bytes) {
  uint64_t size = static_cast<uint64_t>(f.st.st_size);
  uint64_t n = std::min(size, end_bytes);
  f.end_from = size - n;
  f.end.resize(n + 1);
  size_t got = 0;
  while (got < n + 1) {
    ssize_t r = ::pread(f.fd.get(), f.end.data() + got, n + 1 - got, static_cast<off_t>(f.end_from + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  f.end_read = got == n;
  f.end.resize(f.end_read ? n : 0);
}

// Opened as open_read opens a file; one that does not open is left to it.
FileAhead open_one(const FilesAhead::Wanted& w, uint64_t end_bytes, uint64_t head_bytes) {
  FileAhead f;
  NotOpened not_opened{};
  f.fd = open_regular_file(w.dirfd, w.host, f.st, not_opened);
  if (!f.fd.ok()) return f;
  read_end(f, end_bytes);
  uint64_t size = static_cast<uint64_t>(f.st.st_size);
  if (size > end_bytes && head_bytes > 0) {
    ::posix_fadvise(f.fd.get(), 0, static_cast<off_t>(std::min(size, head_bytes)), POSIX_FADV_WILLNEED);
  }
  return f;
}

}  // namespace

void FilesAhead::set_room(size_t room) {
  room_ = room;
  clear();
}

bool FilesAhead::has(const DosNameTable* dir, const std::string& host) const {
  return files_.count(Key{dir, host}) != 0;
}

void FilesAhead::open(const std::vector<Wanted>& files, uint64_t end_bytes, uint64_t head_bytes) {
  if (room_ == 0) return;
  std::vector<FileAhead> opened(files.size());
  in_slices(files.size(), kFilesPerSlice, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) opened[k] = open_one(files[k], end_bytes, head_bytes);
  });
  for (size_t k = 0; k < files.size(); ++k) {
    if (!opened[k].fd.ok()) continue;
    Key key{files[k].dir, files[k].host};
    if (files_.try_emplace(key, std::move(opened[k])).second) order_.push_back(std::move(key));
  }
  // The oldest go first; keys of files taken meanwhile are dropped on the way.
  while (!order_.empty() && (files_.size() > room_ || order_.size() > 2 * room_)) {
    files_.erase(order_.front());
    order_.pop_front();
  }
}

bool FilesAhead::take(const DosNameTable* dir, const std::string& host, FileAhead& out) {
  if (files_.empty()) return false;
  auto it = files_.find(Key{dir, host});
  if (it == files_.end()) return false;
  out = std::move(it->second);
  files_.erase(it);
  struct stat now;
  if (::fstat(out.fd.get(), &now) != 0) return false;
  if (!same_file_still(now, out.st)) {
    out.st = now;
    out.end.clear();
    out.end_read = false;
  }
  return true;
}

void FilesAhead::clear() {
  files_.clear();
  order_.clear();
}

}  // namespace platform
