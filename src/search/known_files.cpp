#include "search/known_files.h"

#include <xxhash.h>
// On x86 the library picks the widest vector instructions the processor has
// when called through its dispatching names: several times the speed.
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/dir_lists.h"
#include "console/failure_tally.h"
#include "platform/machine.h"
#include "search/compare.h"
#include "state/shared_state.h"

namespace {

// A file's head is read when the file is first met, and its last block;
// a file shorter than a head is first known by its last block alone, and
// read whole only when another file of its size ends in the same bytes. A
// file no longer than a block is read whole at once, to its end.
constexpr size_t kHeadBytes = 256 * 1024;
constexpr size_t kTailBytes = platform::kLastBlockBytes;
// Past its head a file is read a round at a time, in pieces read side by
// side on the machine's processors.
constexpr size_t kPieceBytes = 256 * 1024;
constexpr size_t kRoundPieces = 8;
constexpr size_t kRoundBytes = kRoundPieces * kPieceBytes;
// Bytes of small identical files kept so that further copies need not read
// the first copy again.
constexpr size_t kClassBytesBudget = 1024 * 1024;

using platform::Digest;
using platform::digest_of;

struct DigestHash {
  size_t operator()(const Digest& d) const { return static_cast<size_t>(d.low); }
};

// A file by its directory among the known ones and its NameField.
struct KnownFile {
  int dir;
  std::array<char, kNameFieldBytes> name;
  bool operator==(const KnownFile&) const = default;
};

struct KnownFileHash {
  size_t operator()(const KnownFile& f) const {
    return std::hash<std::string_view>()(std::string_view(f.name.data(), f.name.size())) ^
           static_cast<size_t>(f.dir) * 0x9E3779B97F4A7C15ULL;
  }
};

// One host file, whichever paths reach it.
struct Content {
  dos::FileIdentity identity;
  int file;                 // a known file that names it, to read it again;
                            // the first of those that reached it
  bool unreadable = false;  // a read failed, or it changed during the search
  bool whole = false;       // shorter than a head and read to its end: head == full
  bool compared = false;    // already read at length for a comparison
  bool unasked = false;     // learnt whole from bytes read ahead, before another
                            // file asked it to be: looked at again before its
                            // bytes prove a copy
  bool has_full = false;
  // Known by its last block, with the digest of all of it seen ahead: it is
  // learnt whole from that digest when another file ends the same.
  bool seen_whole = false;
  Digest seen_digest;
  // A longer file found the same to its end by the threads that opened
  // both ahead, as both were opened, or -1.
  int twin = -1;
  Digest head;
  Digest tail;  // of the last block; for a whole file, unused
  Digest full;
};

// Files of one size whose last blocks have one digest.
struct TailKey {
  uint64_t size;
  Digest tail;
  bool operator==(const TailKey&) const = default;
};

struct TailKeyHash {
  size_t operator()(const TailKey& k) const { return static_cast<size_t>(k.tail.low ^ k.size); }
};

struct Inode {
  uint64_t device;
  uint64_t inode;
  bool operator==(const Inode&) const = default;
};

struct InodeHash {
  size_t operator()(const Inode& i) const { return static_cast<size_t>(i.inode * 0x9E3779B97F4A7C15ULL ^ i.device); }
};

// A directory of a side's directory list.
struct ListedDirPlace {
  int side;
  int d;
};

std::string listed_dir_path(ListedDirPlace at) {
  static char path[kDirPathBytes];
  int n = read_dir_path(at.side, at.d, path, sizeof path);
  return std::string(path, static_cast<size_t>(n));
}

struct Knowledge {
  // Known directories, where their paths are listed, and by a digest of
  // their paths.
  std::vector<ListedDirPlace> dirs;
  std::unordered_multimap<uint64_t, int> dirs_by_digest;
  std::vector<KnownFile> files;
  // By known file: its content, or -1 while it is not opened or its identity
  // is unknown; a file that fails to open is tried again at its next
  // candidate. Apart, as the candidate loops look at little else.
  std::vector<int> content_of;
  std::unordered_map<KnownFile, int, KnownFileHash> by_name;
  // By known file: the next known file that reached its content, or -1.
  std::vector<int> next_reaching;
  // In blocks, so that growing never holds two copies of it.
  std::deque<Content> contents;
  // By content: the union-find over contents proven identical, and whether
  // it is whole and readable, which settles its candidates by class alone.
  std::vector<int> parent;
  std::vector<uint8_t> settled_by_class;
  // Grows whenever a content stops being settled by class.
  int unsettled = 0;
  std::unordered_map<Inode, int, InodeHash> by_inode;
  // Whole files by digest: one member of each class of proven-identical
  // files, so that a newcomer is compared with each class once.
  std::unordered_map<Digest, std::vector<int>, DigestHash> whole_classes;
  // Short files by size and last block: the one file known by that block
  // alone, or -1 once every file there is read whole.
  std::unordered_map<TailKey, int, TailKeyHash> by_tail;
  // Sizes at which two files were found to end the same: copies are about,
  // and further short files of such a size are read whole at once.
  std::unordered_set<uint64_t> sizes_of_copies;
  // Pairs of classes (by root) proven different by reading.
  std::unordered_set<uint64_t> different;
  // Bytes of one member of a class of whole files, by the class's root,
  // and the roots in the order their bytes were kept.
  std::unordered_map<int, std::string> class_bytes;
  std::deque<int> class_bytes_order;
  size_t class_bytes_total = 0;
  // Known files that could not be opened or read, by the host's reason.
  FailureTally unread;
};

Knowledge known;

// Reads into buffers on page boundaries: the kernel copies into a
// misaligned buffer at a third of the speed.
constexpr size_t kPage = 4096;

// Heads in memory: the source's, the target's, and two for reading again.
enum Slot { kSourceSlot, kTargetSlot, kSpareA, kSpareB, kSlots };
struct Head {
  alignas(kPage) uint8_t data[kHeadBytes];
  int content = -1;
};
Head heads[kSlots];

alignas(kPage) uint8_t tail_block[kTailBytes];
alignas(kPage) uint8_t round_a[kRoundBytes];
alignas(kPage) uint8_t round_b[kRoundBytes];

// A known file that did not open or could not be read for a reason of the
// host's is told of when the search ends; one that changed is not.
void note_failure(int f, const char* reason) {
  if (*reason) known.unread.add(f, reason);
}

void note_failure(int f) { note_failure(f, dos::failure_reason()); }

// Reads the next n bytes of content c, whose identity says how long it is;
// false when a read fails or brings fewer.
bool read_exactly(int c, int handle, uint8_t* into, size_t n) {
  long got = read_fully(handle, into, n);
  if (got < 0) note_failure(known.contents[c].file);
  return got == static_cast<long>(n);
}

bool at_end(int c, int handle) {
  uint8_t past_end;
  long got = read_fully(handle, &past_end, 1);
  if (got < 0) note_failure(known.contents[c].file);
  return got == 0;
}

bool same_identity(const dos::FileIdentity& a, const dos::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime_ns == b.mtime_ns &&
         a.ctime_ns == b.ctime_ns;
}

int find(int c) {
  std::vector<int>& parent = known.parent;
  while (parent[c] != c) {
    parent[c] = parent[parent[c]];
    c = parent[c];
  }
  return c;
}

// The class of `join` becomes part of the class of `keep`, whose root stays.
void unite(int keep, int join) {
  int root = find(keep);
  int other = find(join);
  if (root != other) known.parent[other] = root;
}

// A content whose read failed, or that changed, is no copy of anything in
// this search, and the files that reached it are met afresh at their next
// candidate, opened and read again, as a comparison from scratch would.
void spoil(int c) {
  Content& x = known.contents[c];
  if (x.unreadable) return;
  x.unreadable = true;
  if (known.settled_by_class[c]) ++known.unsettled;
  known.settled_by_class[c] = 0;
  auto it = known.by_inode.find(Inode{x.identity.device, x.identity.inode});
  if (it != known.by_inode.end() && it->second == c) known.by_inode.erase(it);
  for (int f = x.file; f >= 0; f = known.next_reaching[f]) {
    if (known.content_of[f] == c) known.content_of[f] = -1;
  }
}

void settle_by_class(int c) {
  if (!known.contents[c].unreadable) known.settled_by_class[c] = 1;
}

uint64_t class_pair(int a, int b) {
  uint64_t x = static_cast<uint32_t>(find(a));
  uint64_t y = static_cast<uint32_t>(find(b));
  return x < y ? x << 32 | y : y << 32 | x;
}

void remember_different(int a, int b) { known.different.insert(class_pair(a, b)); }

// The DOS path of a known file, as the file services take it.
const char* path_of(int f) {
  static std::string path;
  const KnownFile& k = known.files[static_cast<size_t>(f)];
  path = listed_dir_path(known.dirs[static_cast<size_t>(k.dir)]);
  path += '\\';
  path.append(k.name.data());
  return path.c_str();
}

// Opens the content again by a path that named it; false (and it is
// unreadable from now on) unless it is still the file first identified.
bool reopen(int c, int& handle) {
  Content& x = known.contents[c];
  if (dos::open_read(path_of(x.file), handle) != 0) {
    note_failure(x.file);
    spoil(c);
    return false;
  }
  dos::FileIdentity now;
  if (dos::identify(handle, now) != 0 || !same_identity(now, x.identity)) {
    dos::close(handle);
    spoil(c);
    return false;
  }
  return true;
}

size_t head_size(const Content& x) {
  return x.identity.size < kHeadBytes ? static_cast<size_t>(x.identity.size) : kHeadBytes;
}

// Reads the head of content c through an open handle into a slot: a file
// shorter than a head must end where its identity says. The size is asked
// for exactly, so that the end costs one more read of nothing.
bool read_head(int c, int handle, Slot slot) {
  Content& x = known.contents[c];
  Head& h = heads[slot];
  h.content = -1;
  size_t expected = head_size(x);
  bool whole = x.identity.size < kHeadBytes;
  if (!read_exactly(c, handle, h.data, expected) || (whole && !at_end(c, handle))) {
    spoil(c);
    return false;
  }
  h.content = c;
  return true;
}

// The head of content c, when it is still in a slot from its first reading.
const uint8_t* resident_head(int c) {
  for (const Head& h : heads) {
    if (h.content == c) return h.data;
  }
  return nullptr;
}

bool resident(int c) { return resident_head(c) != nullptr; }

// The bytes of whole content c: in a slot, kept for its class, or read
// again into the spare slot; nullptr when it cannot be read.
const uint8_t* whole_bytes(int c, Slot spare) {
  if (const uint8_t* head = resident_head(c)) return head;
  auto kept = known.class_bytes.find(find(c));
  if (kept != known.class_bytes.end()) return reinterpret_cast<const uint8_t*>(kept->second.data());
  int handle;
  if (!reopen(c, handle)) return nullptr;
  bool ok = read_head(c, handle, spare);
  dos::close(handle);
  return ok ? heads[spare].data : nullptr;
}

// A file learnt whole from bytes read before another asked for it is looked
// at again by its path, and seen to be the file read, before its bytes
// prove it a copy: one that changed after its first reading is no copy, as
// when it is read whole once asked.
bool still_as_read(int c) {
  Content& x = known.contents[c];
  if (!x.unasked) return true;
  dos::FileIdentity now;
  if (dos::identify_named(path_of(x.file), now) != 0) {
    note_failure(x.file);
    spoil(c);
    return false;
  }
  if (!same_identity(now, x.identity)) {
    spoil(c);
    return false;
  }
  x.unasked = false;
  return true;
}

// Compares two whole files byte for byte and joins their classes when
// they are equal.
bool prove_whole(int a, int b) {
  size_t n = static_cast<size_t>(known.contents[a].identity.size);
  if (n != known.contents[b].identity.size) return false;
  if (!still_as_read(a)) return false;
  const uint8_t* x = whole_bytes(a, kSpareA);
  const uint8_t* y = x ? whole_bytes(b, kSpareB) : nullptr;
  if (!y) return false;
  if (std::memcmp(x, y, n) != 0) {
    remember_different(a, b);
    return false;
  }
  unite(a, b);
  return true;
}

// The bytes kept longest go first: copies of one class tend to be met
// close together (a run of one size), those of a class met long ago are
// seldom met again.
void keep_class_bytes(int c) {
  size_t n = static_cast<size_t>(known.contents[c].identity.size);
  int root = find(c);
  const uint8_t* head = resident_head(c);
  if (!head || known.class_bytes.count(root) || n > kClassBytesBudget) return;
  while (known.class_bytes_total + n > kClassBytesBudget) {
    auto oldest = known.class_bytes.find(known.class_bytes_order.front());
    known.class_bytes_total -= oldest->second.size();
    known.class_bytes.erase(oldest);
    known.class_bytes_order.pop_front();
  }
  known.class_bytes.emplace(root, std::string(reinterpret_cast<const char*>(head), n));
  known.class_bytes_order.push_back(root);
  known.class_bytes_total += n;
}

// A whole file just read is compared with one member of each class of its
// digest, while its bytes are in memory: whole files with equal digests are
// then either in one class or proven different, and a later candidate pair
// of them needs no reading. When the member had to be read again, the
// newcomer's bytes are kept for the class's further copies.
void join_whole_class(int c) {
  std::vector<int>& members = known.whole_classes[known.contents[c].head];
  for (size_t k = 0; k < members.size();) {
    int member = members[k];
    bool was_resident = resident(member) || known.class_bytes.count(find(member));
    if (prove_whole(member, c)) {
      if (!was_resident) keep_class_bytes(c);
      return;
    }
    if (known.contents[member].unreadable) {
      members.erase(members.begin() + static_cast<long>(k));
    } else {
      ++k;
    }
  }
  if (!known.contents[c].unreadable) members.push_back(c);
}

// The digest of the last block of content c, as seen ahead or read through
// an open handle; false (and c is unreadable) when the block cannot be read.
bool read_tail(int c, int handle, const dos::BytesSeen& seen, Digest& out) {
  if (seen.last_block) {
    out = seen.last_block_digest;
    return true;
  }
  uint64_t size = known.contents[c].identity.size;
  if (dos::seek(handle, size - kTailBytes) != 0 || !read_exactly(c, handle, tail_block, kTailBytes)) {
    spoil(c);
    return false;
  }
  out = digest_of(tail_block, kTailBytes);
  return true;
}

void take_whole_digest(Content& x, const Digest& d) {
  x.head = d;
  x.whole = true;
  x.has_full = true;
  x.full = d;
}

// A short file becomes a whole file of digest d, compared with the whole
// files of that digest.
void learn_whole_by(int c, const Digest& d) {
  take_whole_digest(known.contents[c], d);
  join_whole_class(c);
  settle_by_class(c);
}

// A short file whose head (all of it) is in the slot becomes a whole file.
void learn_whole(int c, Slot slot) { learn_whole_by(c, digest_of(heads[slot].data, head_size(known.contents[c]))); }

bool has_whole_class(const Digest& d) {
  auto it = known.whole_classes.find(d);
  return it != known.whole_classes.end() && !it->second.empty();
}

// The content of the file the threads that opened files ahead found the
// same as this one, when it is known as it was opened then; -1 otherwise.
int twin_as_opened(const dos::BytesSeen& seen) {
  if (!seen.twin) return -1;
  auto it = known.by_inode.find(Inode{seen.twin_identity.device, seen.twin_identity.inode});
  if (it == known.by_inode.end()) return -1;
  const Content& t = known.contents[it->second];
  return t.unreadable || !same_identity(t.identity, seen.twin_identity) ? -1 : it->second;
}

// A file found the same as the one before it by the threads that opened
// both joins that one's class, when that file is known whole as it was
// opened, and still as it was read.
bool join_twin(int c, const dos::BytesSeen& seen) {
  int twin = twin_as_opened(seen);
  if (twin < 0 || !known.contents[twin].whole || !still_as_read(twin)) return false;
  unite(twin, c);
  return true;
}

// The head of a file read from its start again, after its last block was;
// false, and c is unreadable, when it cannot be.
bool read_head_again(int c, int handle, Slot slot) {
  if (dos::seek(handle, 0) != 0) {
    spoil(c);
    return false;
  }
  return read_head(c, handle, slot);
}

// A short file seen whole ahead becomes a whole file by the digest seen:
// its bytes are read only to be compared with a class of that digest that
// its twin is not in.
void learn_seen_whole(int c, const dos::BytesSeen& seen, int handle, Slot slot) {
  Content& x = known.contents[c];
  take_whole_digest(x, seen.whole_digest);
  if (!join_twin(c, seen)) {
    if (has_whole_class(x.head)) {
      if (!read_head_again(c, handle, slot)) return;
    }
    join_whole_class(c);
  }
  settle_by_class(c);
}

// Reads the whole of a short file known by its last block so far; one seen
// whole ahead is learnt from that digest, and looked at again before its
// bytes prove a copy, unless a class has the digest.
void read_whole(int c) {
  Content& x = known.contents[c];
  if (x.seen_whole && !has_whole_class(x.seen_digest)) {
    x.unasked = true;
    learn_whole_by(c, x.seen_digest);
    return;
  }
  int handle;
  if (!reopen(c, handle)) return;
  bool read = read_head(c, handle, kSpareA);
  dos::close(handle);
  if (read) learn_whole(c, kSpareA);
}

// Both files of one size and last block are read whole from now on.
void share_end(TailKey key) {
  auto [it, fresh] = known.by_tail.try_emplace(key, -1);
  int alone = fresh ? -1 : std::exchange(it->second, -1);
  if (alone >= 0) read_whole(alone);
}

// A short file is settled by its last block while no other file of its
// size ends in the same bytes; when one does, both are read whole. One of
// a size where copies were found is read whole at once.
void learn_short(int c, int handle, Slot slot, const dos::BytesSeen& seen) {
  Content& x = known.contents[c];
  uint64_t size = x.identity.size;
  if (known.sizes_of_copies.count(size)) {
    if (seen.whole && seen.last_block) {
      share_end(TailKey{size, seen.last_block_digest});
      learn_seen_whole(c, seen, handle, slot);
      return;
    }
    if (!read_head(c, handle, slot)) return;
    share_end(TailKey{size, digest_of(heads[slot].data + size - kTailBytes, kTailBytes)});
    learn_whole(c, slot);
    return;
  }
  Digest tail;
  if (!read_tail(c, handle, seen, tail)) return;
  auto [it, fresh] = known.by_tail.try_emplace(TailKey{size, tail}, c);
  if (fresh) {
    x.seen_whole = seen.whole;
    x.seen_digest = seen.whole_digest;
    settle_by_class(c);
    return;
  }
  known.sizes_of_copies.insert(size);
  share_end(TailKey{size, tail});
  if (seen.whole) {
    learn_seen_whole(c, seen, handle, slot);
    return;
  }
  if (read_head_again(c, handle, slot)) learn_whole(c, slot);
}

// The content a file just opened has, when another path reached the same
// host file before; -1 for a host file not met yet.
int adopt(int f, const dos::FileIdentity& id) {
  auto it = known.by_inode.find(Inode{id.device, id.inode});
  if (it == known.by_inode.end()) return -1;
  int c = it->second;
  if (!same_identity(known.contents[c].identity, id)) {
    spoil(c);
    return -1;
  }
  known.content_of[f] = c;
  known.next_reaching[f] = std::exchange(known.next_reaching[known.contents[c].file], f);
  return c;
}

// A host file met for the first time, learnt through its open handle: its
// head read into the slot and its digest taken, and the digest of its last
// block.
void learn(int f, const dos::FileIdentity& id, int handle, Slot slot) {
  int c = static_cast<int>(known.contents.size());
  known.by_inode[Inode{id.device, id.inode}] = c;
  Content x;
  x.identity = id;
  x.file = f;
  known.next_reaching[f] = -1;  // what it reached before is no longer looked at
  known.contents.push_back(x);
  known.parent.push_back(c);
  known.settled_by_class.push_back(0);
  known.content_of[f] = c;
  dos::BytesSeen seen;
  dos::seen_ahead(handle, seen);
  if (id.size > kTailBytes && id.size < kHeadBytes) {
    learn_short(c, handle, slot, seen);
    return;
  }
  if (id.size <= kTailBytes && seen.whole) {
    learn_seen_whole(c, seen, handle, slot);
    return;
  }
  if (id.size >= kHeadBytes && seen.head) {
    known.contents[c].head = seen.head_digest;
  } else {
    if (!read_head(c, handle, slot)) return;
    if (id.size < kHeadBytes) {
      learn_whole(c, slot);
      return;
    }
    known.contents[c].head = digest_of(heads[slot].data, kHeadBytes);
  }
  Digest tail;
  if (read_tail(c, handle, seen, tail)) known.contents[c].tail = tail;
  known.contents[c].twin = twin_as_opened(seen);
}

// A candidate file not known yet, opened: false when it does not open. The
// handle is -1 for a file known already, which is not opened again.
struct Opening {
  int handle = -1;
  bool identified = false;
  dos::FileIdentity id;
};

bool open_unknown(int f, Opening& o) {
  if (known.content_of[f] >= 0) return true;
  if (dos::open_read(path_of(f), o.handle) != 0) {
    note_failure(f);
    o.handle = -1;
    return false;
  }
  o.identified = dos::identify(o.handle, o.id) == 0;
  return true;
}

const dos::FileIdentity* identity_of(int f, const Opening& o) {
  int c = known.content_of[f];
  if (c >= 0) return &known.contents[c].identity;
  return o.identified ? &o.id : nullptr;
}

void close_opened(Opening& oa, Opening& ob) {
  if (oa.handle >= 0) dos::close(oa.handle);
  if (ob.handle >= 0) dos::close(ob.handle);
}

// A file being read at length: its content, open handle and buffer.
struct Reading {
  int c;
  int handle;
  uint8_t* into;
};

size_t round_length(uint64_t left) { return left < kRoundBytes ? static_cast<size_t>(left) : kRoundBytes; }

// The reads of a round: the n bytes from `at` of each file, in pieces,
// each piece of every file after the other; how many.
size_t round_reads(const Reading* files, size_t count, uint64_t at, size_t n, platform::ReadAt* reads) {
  size_t k = 0;
  for (size_t offset = 0; offset < n; offset += kPieceBytes) {
    for (size_t f = 0; f < count; ++f, ++k) {
      reads[k].handle = files[f].handle;
      reads[k].offset = at + offset;
      reads[k].buffer = files[f].into + offset;
      reads[k].n = std::min(kPieceBytes, n - offset);
    }
  }
  return k;
}

// Whether every file brought all of the round's k reads. A file whose
// read failed or fell short is unreadable from now on.
bool brought_all(const Reading* files, size_t count, const platform::ReadAt* reads, size_t k) {
  bool all_read = true;
  for (size_t f = 0; f < count; ++f) {
    bool read = true;
    for (size_t r = f; r < k; r += count) {
      if (reads[r].got == static_cast<long>(reads[r].n)) continue;
      if (read && reads[r].got < 0) note_failure(known.contents[files[f].c].file, reads[r].reason);
      read = false;
    }
    if (!read) spoil(files[f].c);
    all_read = all_read && read;
  }
  return all_read;
}

// The n bytes from `at` of each file, in pieces read side by side: true
// when every file brought them all.
bool read_round(const Reading* files, size_t count, uint64_t at, size_t n) {
  platform::ReadAt reads[2 * kRoundPieces];
  size_t k = round_reads(files, count, at, n, reads);
  dos::read_many(reads, k);
  return brought_all(files, count, reads, k);
}

// The n bytes from `at` of both files, each piece of one compared with the
// other's where the two were read: true when both brought them all and
// every piece agreed.
bool compare_round(const Reading* both, uint64_t at, size_t n) {
  platform::ReadAt reads[2 * kRoundPieces];
  uint8_t same[kRoundPieces];
  size_t k = round_reads(both, 2, at, n, reads);
  dos::compare_many(reads, k, same);
  return brought_all(both, 2, reads, k) && std::all_of(same, same + k / 2, [](uint8_t s) { return s != 0; });
}

// The digest of all of a file, read for it alone.
void digest_whole(int c) {
  int handle;
  if (!reopen(c, handle)) return;
  XXH3_state_t* state = XXH3_createState();
  XXH3_128bits_reset(state);
  bool read = true;
  Reading file{c, handle, round_a};
  uint64_t size = known.contents[c].identity.size;
  for (uint64_t at = 0; at < size && read;) {
    size_t n = round_length(size - at);
    read = read_round(&file, 1, at, n);
    if (read) XXH3_128bits_update(state, round_a, n);
    at += n;
  }
  read = read && at_end(c, handle);
  dos::close(handle);
  if (read) {
    XXH128_hash_t h = XXH3_128bits_digest(state);
    known.contents[c].full = Digest{h.low64, h.high64};
    known.contents[c].has_full = true;
  } else {
    spoil(c);
  }
  XXH3_freeState(state);
}

// Both files, of one size by their identities, read from their start side
// by side to their end: identical only when every read succeeds and brings
// what was asked, both end there and all bytes agree. Heads still in memory
// from the files' first reading are compared there, and the files read
// from past them: a file changed since is no longer the file identified,
// and opening it again spoils it.
bool read_and_compare(int a, int b) {
  const uint8_t* head_a = resident_head(a);
  const uint8_t* head_b = resident_head(b);
  uint64_t from = head_a && head_b ? kHeadBytes : 0;
  if (from > 0 && std::memcmp(head_a, head_b, kHeadBytes) != 0) return false;
  int ha;
  int hb;
  if (!reopen(a, ha)) return false;
  if (!reopen(b, hb)) {
    dos::close(ha);
    return false;
  }
  if (from > 0 && (dos::seek(ha, from) != 0 || dos::seek(hb, from) != 0)) {
    dos::close(ha);
    dos::close(hb);
    return false;
  }
  bool identical = true;
  const Reading both[] = {{a, ha, round_a}, {b, hb, round_b}};
  uint64_t size = known.contents[a].identity.size;
  for (uint64_t at = from; at < size && identical;) {
    size_t n = round_length(size - at);
    identical = compare_round(both, at, n);
    at += n;
  }
  identical = identical && at_end(a, ha) && at_end(b, hb);
  dos::close(ha);
  dos::close(hb);
  return identical;
}

// Content c was found the same to its end as a file of d's class.
bool found_the_same_ahead(int c, int d) {
  int t = known.contents[c].twin;
  return t >= 0 && !known.contents[t].unreadable && find(t) == find(d);
}

}  // namespace

void forget_files() {
  known = Knowledge{};
  for (Head& h : heads) h.content = -1;
}

int known_dir(int side, int d) {
  std::string path = listed_dir_path(ListedDirPlace{side, d});
  uint64_t digest = XXH3_64bits(path.data(), path.size());
  auto [from, to] = known.dirs_by_digest.equal_range(digest);
  for (auto it = from; it != to; ++it) {
    if (known_dir_path(it->second) == path) return it->second;
  }
  int dir = static_cast<int>(known.dirs.size());
  known.dirs.push_back(ListedDirPlace{side, d});
  known.dirs_by_digest.emplace(digest, dir);
  return dir;
}

std::string known_dir_path(int dir) { return listed_dir_path(known.dirs[static_cast<size_t>(dir)]); }

int known_file(int dir, const char* name_field) {
  KnownFile key{dir, {}};
  std::memcpy(key.name.data(), name_field, strnlen(name_field, kNameFieldBytes - 1));
  auto [it, fresh] = known.by_name.try_emplace(key, static_cast<int>(known.files.size()));
  if (fresh) {
    known.files.push_back(key);
    known.content_of.push_back(-1);
    known.next_reaching.push_back(-1);
  }
  return it->second;
}

void open_files_ahead(const int* files, const uint64_t* sizes, size_t n) {
  std::vector<std::string> paths;
  std::vector<uint64_t> ends;
  for (size_t k = 0; k < n; ++k) {
    if (known.content_of[static_cast<size_t>(files[k])] >= 0) continue;
    paths.emplace_back(path_of(files[k]));
    ends.push_back(std::min<uint64_t>(sizes[k], kTailBytes));
  }
  if (paths.empty()) return;
  std::vector<const char*> batch;
  batch.reserve(paths.size());
  for (const std::string& p : paths) batch.push_back(p.c_str());
  dos::open_ahead(batch.data(), ends.data(), batch.size(), kHeadBytes);
}

// One host file may have been learnt twice, under two devices.
bool one_file(int a, int b) {
  int ca = known.content_of[a];
  int cb = known.content_of[b];
  if (ca < 0 || cb < 0) return false;
  return ca == cb || platform::same_host_file(known.contents[ca].identity, known.contents[cb].identity);
}

Sameness compare_by_opening(int a, int b) {
  int ca = known.content_of[a];
  int cb = known.content_of[b];
  if (ca >= 0 && cb >= 0 && known.settled_by_class[ca] && known.settled_by_class[cb]) {
    if (find(ca) != find(cb)) return Sameness::kDifferent;
    return one_file(a, b) ? Sameness::kSameFile : Sameness::kIdentical;
  }
  Opening oa;
  Opening ob;
  if (!open_unknown(a, oa)) return Sameness::kOpenFailed;
  if (!open_unknown(b, ob)) {
    if (oa.handle >= 0) dos::close(oa.handle);
    return Sameness::kOpenFailed;
  }
  if (oa.identified) adopt(a, oa.id);
  if (ob.identified) adopt(b, ob.id);
  // One host file reached twice is never read.
  const dos::FileIdentity* ia = identity_of(a, oa);
  const dos::FileIdentity* ib = identity_of(b, ob);
  if (ia && ib && platform::same_host_file(*ia, *ib)) {
    close_opened(oa, ob);
    return Sameness::kSameFile;
  }
  // The files met for the first time are learnt.
  if (oa.identified && known.content_of[a] < 0) learn(a, oa.id, oa.handle, kSourceSlot);
  if (ob.identified && known.content_of[b] < 0) learn(b, ob.id, ob.handle, kTargetSlot);
  close_opened(oa, ob);
  ca = known.content_of[a];
  cb = known.content_of[b];
  // Without both identities the two may be one file: never call them copies.
  if (ca < 0 || cb < 0) return Sameness::kDifferent;
  if (one_file(a, b)) return Sameness::kSameFile;
  const Content& x = known.contents[ca];
  const Content& y = known.contents[cb];
  if (x.unreadable || y.unreadable || x.identity.size != y.identity.size) return Sameness::kDifferent;
  if (find(ca) == find(cb)) return Sameness::kIdentical;
  // Readable short files are settled by class: whole ones of one digest are
  // in one class or proven different, and one known by its last block alone
  // is the only file of its size that ends so.
  if (x.identity.size < kHeadBytes) return Sameness::kDifferent;
  if (!(x.head == y.head) || !(x.tail == y.tail)) return Sameness::kDifferent;
  if (x.has_full && y.has_full && !(x.full == y.full)) return Sameness::kDifferent;
  if (known.different.count(class_pair(ca, cb))) return Sameness::kDifferent;
  return Sameness::kNeedsReading;
}

// Files found the same to their end where they were opened ahead are not
// read again. A file met again by a candidate of equal head is told apart
// by its full digest where it can be: reading one file for its digest is
// cheaper than reading both. Otherwise the two are compared byte for byte.
Sameness compare_by_reading(int a, int b) {
  int ca = known.content_of[a];
  int cb = known.content_of[b];
  if (found_the_same_ahead(ca, cb) || found_the_same_ahead(cb, ca)) {
    unite(ca, cb);
    return Sameness::kIdentical;
  }
  if (known.contents[ca].compared || known.contents[cb].compared) {
    if (!known.contents[ca].has_full) digest_whole(ca);
    if (!known.contents[cb].has_full) digest_whole(cb);
    const Content& x = known.contents[ca];
    const Content& y = known.contents[cb];
    if (x.unreadable || y.unreadable || !(x.full == y.full)) return Sameness::kDifferent;
  }
  known.contents[ca].compared = true;
  known.contents[cb].compared = true;
  if (read_and_compare(ca, cb)) {
    unite(ca, cb);
    return Sameness::kIdentical;
  }
  remember_different(ca, cb);
  return Sameness::kDifferent;
}

void tell_unread_files() { known.unread.tell("file", "files", "could not be read"); }

int settled_class(int f) {
  int c = known.content_of[f];
  return c >= 0 && known.settled_by_class[c] ? find(c) : -1;
}

int unsettled_count() { return known.unsettled; }
