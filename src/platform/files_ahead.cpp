#include "platform/files_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/held_dirs.h"
#include "platform/host_identity.h"

namespace platform {
namespace {

// Files opened ahead are handed to the threads one at a time: the files
// alike to one are looked at by one thread, and the first files of such
// sets come together where the files of a size begin.
constexpr size_t kFilesPerSlice = 1;
// Without a processor to spare besides the program's, the threads read no
// more of a file than its last block: what they read more is read twice
// by the machine, once for them and once more into the program's memory.
constexpr size_t kFewProcessors = 2;
constexpr uint64_t kEndBytesOnFewProcessors = 4096;
// The buffers are made before the files' sizes are known: no end longer
// than this is read ahead (what lies before it is read from the file).
constexpr uint64_t kMostEndBytes = 1 << 20;
// Heads read ahead at most at once, in files not yet taken or still open.
constexpr size_t kHeadBuffers = 16;
constexpr size_t kPage = 4096;
// The bytes of short files of one size that a thread keeps at once, read
// whole to be compared with the files after them.
constexpr size_t kMostKeptForComparing = 1 << 20;
// Longer files are compared to their end where the program would soon
// compare them itself, in pieces of this size; longer still, the program
// compares them on all its workers.
constexpr uint64_t kMostComparedAhead = 8 << 20;
constexpr size_t kComparedPiece = 256 * 1024;

bool same_file_still(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// One byte past the end is asked for too: a read that brings exactly the
// bytes up to the end shows that the file ends there. The end's buffer
// holds end_bytes + 1.
void read_end(FileAhead& f, uint64_t end_bytes) {
  uint64_t size = static_cast<uint64_t>(f.st.st_size);
  uint64_t n = std::min(size, end_bytes);
  f.end_from = size - n;
  size_t got = 0;
  pread_fully(f.fd.get(), f.end.get(), n + 1, f.end_from, got);
  f.end_read = got == n;
  f.end_size = f.end_read ? n : 0;
}

// Digested while the bytes are in this processor's cache.
void see_end(FileAhead& f) {
  if (!f.end_read) return;
  if (f.end_size >= kLastBlockBytes) {
    f.seen.last_block = true;
    f.seen.last_block_digest = digest_of(f.end.get() + f.end_size - kLastBlockBytes, kLastBlockBytes);
  }
  if (f.end_from == 0) {
    f.seen.whole = true;
    f.seen.whole_digest = digest_of(f.end.get(), f.end_size);
  }
}

// The head of a file longer than its end, into a lent buffer; false when
// none is free or the file ends before it.
bool read_head(FileAhead& f, const std::shared_ptr<HeadBuffers>& heads, uint64_t head_bytes) {
  if (!heads || static_cast<uint64_t>(f.st.st_size) < head_bytes) return false;
  uint8_t* buffer = heads->lend();
  if (!buffer) return false;
  HeadBuffer head(buffer, HeadGoesBack{heads});
  size_t got = 0;
  if (pread_fully(f.fd.get(), head.get(), head_bytes, 0, got) != 0 || got != head_bytes) return false;
  f.head = std::move(head);
  f.head_size = got;
  f.seen.head = true;
  f.seen.head_digest = digest_of(f.head.get(), got);
  return true;
}

// Opened into `f`, as open_read opens a file (one that does not open is
// left to it), and its end asked of the disk: on a cold cache the reads of
// the ends of a window's files then wait on the disk together, not one
// after another.
void open_one(FileAhead& f, int dirfd, const std::string& host, uint64_t end_bytes) {
  NotOpened not_opened{};
  f.fd = open_regular_file(dirfd, host, f.st, not_opened);
  if (!f.fd.ok()) return;
  uint64_t size = static_cast<uint64_t>(f.st.st_size);
  uint64_t n = std::min(size, end_bytes);
  ::posix_fadvise(f.fd.get(), static_cast<off_t>(size - n), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
}

// The end of a file opened, and the head of a longer one into a head
// buffer; without one free, or shorter than a head, the disk is asked for
// what the program will read of it.
void read_one(FileAhead& f, uint64_t end_bytes, uint64_t head_bytes, const std::shared_ptr<HeadBuffers>& heads) {
  if (!f.fd.ok()) return;
  read_end(f, end_bytes);
  see_end(f);
  uint64_t size = static_cast<uint64_t>(f.st.st_size);
  if (size > end_bytes && head_bytes > 0 && !read_head(f, heads, head_bytes)) {
    ::posix_fadvise(f.fd.get(), 0, static_cast<off_t>(std::min(size, head_bytes)), POSIX_FADV_WILLNEED);
  }
}

void count_down(std::atomic<size_t>& left) {
  if (left.fetch_sub(1) == 1) left.notify_all();
}

void wait_for_none(std::atomic<size_t>& left) {
  for (size_t now = left.load(); now != 0; now = left.load()) left.wait(now);
}

bool still_as_opened(const FileAhead& f) {
  struct stat now;
  return ::fstat(f.fd.get(), &now) == 0 && same_file_still(now, f.st);
}

// The bytes of a file of the group, whole: its end when that is all of it,
// else read into `kept` (empty when the read fails or the file does not
// end at its size).
const uint8_t* whole_of(const FileAhead& f, std::unique_ptr<uint8_t[]>& kept) {
  if (f.end_read && f.end_from == 0) return f.end.get();
  size_t size = static_cast<size_t>(f.st.st_size);
  kept.reset(new uint8_t[size + 1]);
  size_t got = 0;
  if (pread_fully(f.fd.get(), kept.get(), size + 1, 0, got) != 0 || got != size) {
    kept.reset();
    return nullptr;
  }
  return kept.get();
}

// The bytes of two files of one size past their heads, read side by side
// in pieces: true when all agree and both end at that size.
bool same_past_heads(const FileAhead& a, const FileAhead& b) {
  uint64_t size = static_cast<uint64_t>(a.st.st_size);
  std::unique_ptr<uint8_t[]> pa(new uint8_t[kComparedPiece + 1]);
  std::unique_ptr<uint8_t[]> pb(new uint8_t[kComparedPiece + 1]);
  for (uint64_t at = a.head_size; at < size + 1;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kComparedPiece, size + 1 - at));
    size_t got_a = 0;
    size_t got_b = 0;
    if (pread_fully(a.fd.get(), pa.get(), n, at, got_a) != 0 || pread_fully(b.fd.get(), pb.get(), n, at, got_b) != 0) {
      return false;
    }
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(n, size - at));
    if (got_a != wanted || got_b != wanted || std::memcmp(pa.get(), pb.get(), wanted) != 0) return false;
    at += n;
  }
  return true;
}

// Files of one size whose last blocks agree, in the order they were asked
// for, each compared with the first before it of its digest: short ones
// read whole (those not known whole yet), longer ones by their heads read
// ahead and then to their end. The bytes kept for comparing are this
// thread's own and go with it.
void see_alike(const std::vector<FileAhead*>& group) {
  struct Kept {
    FileAhead* file;
    const uint8_t* bytes;
    std::unique_ptr<uint8_t[]> own;
  };
  std::vector<Kept> firsts;
  size_t kept_bytes = 0;
  size_t size = static_cast<size_t>(group.front()->st.st_size);
  bool longer = group.front()->seen.head;
  for (FileAhead* f : group) {
    std::unique_ptr<uint8_t[]> own;
    const uint8_t* bytes = longer ? f->head.get() : whole_of(*f, own);
    if (!bytes) continue;
    if (!longer && !f->seen.whole) {
      f->seen.whole = true;
      f->seen.whole_digest = digest_of(bytes, size);
    }
    auto digest = [longer](const FileAhead& g) -> const Digest& {
      return longer ? g.seen.head_digest : g.seen.whole_digest;
    };
    auto first =
        std::find_if(firsts.begin(), firsts.end(), [&](const Kept& k) { return digest(*k.file) == digest(*f); });
    if (first == firsts.end()) {
      if (longer || kept_bytes + size <= kMostKeptForComparing) {
        kept_bytes += longer ? 0 : size;
        firsts.push_back(Kept{f, bytes, std::move(own)});
      }
      continue;
    }
    // Both still as they were opened, so that the bytes are those of the
    // files their identities name.
    size_t compared = longer ? f->head_size : size;
    if (std::memcmp(first->bytes, bytes, compared) == 0 && (!longer || same_past_heads(*first->file, *f)) &&
        still_as_opened(*first->file) && still_as_opened(*f)) {
      f->seen.twin = true;
      f->seen.twin_identity = identity_of(first->file->st);
    }
  }
}

// A file by its size and last block, or by all of it when it is shorter
// than a block; false for one without either, and for a longer file whose
// head was not read ahead or that is too long to be compared here.
bool alike_key(const FileAhead& f, uint64_t head_bytes, std::pair<off_t, Digest>& key) {
  uint64_t size = static_cast<uint64_t>(f.st.st_size);
  if (!f.fd.ok() || (size >= head_bytes && (!f.seen.head || size > kMostComparedAhead))) return false;
  if (f.seen.last_block) {
    key = {f.st.st_size, f.seen.last_block_digest};
  } else if (f.seen.whole) {
    key = {f.st.st_size, f.seen.whole_digest};
  } else {
    return false;
  }
  return true;
}

}  // namespace

HeadBuffers::HeadBuffers(size_t count, size_t bytes) : count_(count), bytes_(bytes) {}

HeadBuffers::~HeadBuffers() {
  for (uint8_t* b : free_) std::free(b);
}

// Made as first needed: a search of short files makes none.
uint8_t* HeadBuffers::lend() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      uint8_t* b = free_.back();
      free_.pop_back();
      return b;
    }
    if (made_ == count_) return nullptr;
    ++made_;
  }
  void* b = std::aligned_alloc(kPage, (bytes_ + kPage - 1) / kPage * kPage);
  if (!b) {
    std::lock_guard<std::mutex> lock(mutex_);
    --made_;
  }
  return static_cast<uint8_t*>(b);
}

void HeadBuffers::give_back(uint8_t* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(buffer);
}

void FilesAhead::set_room(size_t room) {
  clear();
  room_ = room;
}

bool FilesAhead::has(const DosNameTable* dir, const std::string& host) const {
  Key key{dir, host};
  return files_.count(key) != 0 || opening_.pending.count(key) != 0;
}

// The oldest files go until `wanted` more descriptors fit; keys of files
// taken meanwhile are dropped on the way.
void FilesAhead::make_room(size_t wanted) {
  while (!order_.empty() && (files_.size() + wanted > room_ || order_.size() > 2 * room_)) {
    files_.erase(order_.front());
    order_.pop_front();
  }
}

void FilesAhead::open(const std::vector<Wanted>& files, uint64_t head_bytes) {
  settle();
  if (room_ == 0 || files.empty()) return;
  Opening& o = opening_;
  bool few_processors = slice_threads() <= kFewProcessors;
  std::unordered_map<const Fd*, int> dir_of_fd;
  for (const Wanted& w : files) {
    auto [it, fresh] = dir_of_fd.try_emplace(w.dir.get(), static_cast<int>(o.dirs.size()));
    // Past the room no more are opened: each directory counts in it, as it
    // may be let go and still be open for the threads.
    if (o.keys.size() + o.dirs.size() + (fresh ? 2 : 1) > room_) break;
    if (fresh) o.dirs.push_back(w.dir);
    o.keys.push_back(Key{w.names, w.host});
    o.dirfds.push_back(o.dirs[static_cast<size_t>(it->second)]->get());
    o.end_bytes.push_back(std::min(w.end_bytes, few_processors ? kEndBytesOnFewProcessors : kMostEndBytes));
  }
  make_room(o.keys.size() + o.dirs.size());
  o.pending.insert(o.keys.begin(), o.keys.end());
  o.opened.resize(o.keys.size());
  for (size_t k = 0; k < o.keys.size(); ++k) o.opened[k].end.reset(new uint8_t[o.end_bytes[k] + 1]);
  o.head_bytes = head_bytes;
  if (!few_processors && head_bytes > 0) {
    if (!heads_ || heads_->bytes() != head_bytes) heads_ = std::make_shared<HeadBuffers>(kHeadBuffers, head_bytes);
    o.heads = heads_;
  }
  o.closing = std::move(closing_);
  closing_.clear();
  o.left_to_open->store(o.keys.size());
  o.left_to_read->store(o.keys.size());
  // The files are opened first, then read, then those done with closed,
  // then the files looked at by size and last block: the slices are taken
  // in order, so every open (every read) is taken, and finished, before a
  // thread waits for them all.
  background_.start(
      3 * o.keys.size() + o.closing.size(), kFilesPerSlice,
      [](void* context, size_t from, size_t to) {
        Opening& o = *static_cast<Opening*>(context);
        size_t files = o.keys.size();
        for (size_t k = from; k < to; ++k) {
          if (k < files) {
            open_one(o.opened[k], o.dirfds[k], o.keys[k].host, o.end_bytes[k]);
            count_down(*o.left_to_open);
          } else if (k < 2 * files) {
            wait_for_none(*o.left_to_open);
            read_one(o.opened[k - files], o.end_bytes[k - files], o.head_bytes, o.heads);
            count_down(*o.left_to_read);
          } else if (k < 2 * files + o.closing.size()) {
            o.closing[k - 2 * files] = Fd();
          } else {
            see_alike_to(o, k - 2 * files - o.closing.size());
          }
        }
      },
      &o);
}

// Once all are read, the files alike to file k by their size and last
// block, if k is the first of them.
void FilesAhead::see_alike_to(Opening& o, size_t k) {
  wait_for_none(*o.left_to_read);
  std::pair<off_t, Digest> key;
  std::pair<off_t, Digest> other;
  if (!alike_key(o.opened[k], o.head_bytes, key)) return;
  for (size_t j = 0; j < k; ++j) {
    if (alike_key(o.opened[j], o.head_bytes, other) && other == key) return;
  }
  std::vector<FileAhead*> alike{&o.opened[k]};
  for (size_t j = k + 1; j < o.opened.size(); ++j) {
    if (alike_key(o.opened[j], o.head_bytes, other) && other == key) alike.push_back(&o.opened[j]);
  }
  if (alike.size() > 1) see_alike(alike);
}

void FilesAhead::close_later(Fd fd) {
  if (room_ > 0 && closing_.size() < kMostClosingLater) closing_.push_back(std::move(fd));
}

void FilesAhead::settle() {
  background_.finish();
  Opening& o = opening_;
  for (size_t k = 0; k < o.keys.size(); ++k) {
    if (!o.opened[k].fd.ok()) continue;
    if (files_.try_emplace(o.keys[k], std::move(o.opened[k])).second) order_.push_back(std::move(o.keys[k]));
  }
  opening_ = Opening{};
  make_room(0);
}

bool FilesAhead::take(const DosNameTable* dir, const std::string& host, FileAhead& out) {
  Key key{dir, host};
  if (opening_.pending.count(key)) settle();
  if (files_.empty()) return false;
  auto it = files_.find(key);
  if (it == files_.end()) return false;
  out = std::move(it->second);
  files_.erase(it);
  struct stat now;
  if (::fstat(out.fd.get(), &now) != 0) return false;
  if (!same_file_still(now, out.st)) {
    out.st = now;
    out.end_size = 0;
    out.end_read = false;
    out.head.reset();
    out.head_size = 0;
    out.seen = BytesSeen{};
  }
  return true;
}

void FilesAhead::clear() {
  settle();
  closing_.clear();
  files_.clear();
  order_.clear();
}

}  // namespace platform
