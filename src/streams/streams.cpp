/*
 * Maps small stream handles to expanded-memory blocks through a table kept in a page of its own.
 * stream_init allocates that page, stream_create appends entries, and reads and writes share the
 * one position per stream that stream_seek sets. Calls made while no store is live return -1.
 */
#include "streams/streams.h"

#include <cstring>

#include "platform/machine.h"

namespace {

constexpr int kPageBytes = 16384;
constexpr int kTableLimit = 255;

struct RecordStream {
  int ems_handle = -1;
  int32_t capacity = 0;
  int32_t position = 0;
};

// The stream table lives in the store's first page, as the store has no
// other memory of its own.
bool initialised = false;
// A store belongs to the memory of one machine; a new machine (a new run)
// starts with no store.
unsigned owner = 0;
int table_handle = -1;
int max_streams = 0;
int stream_count = 0;

RecordStream* table() {
  return reinterpret_cast<RecordStream*>(dos::ems_memory(table_handle));
}

// The flag alone can be left over from an earlier machine; comparing generations makes that store
// count as absent, so stream_init can run again.
bool live() { return initialised && owner == platform::machine_generation(); }

RecordStream* find(StreamHandle handle) {
  // Entries from stream_count on were never filled in. A handle of -1 from a failed create also
  // ends here, so later calls on it return -1.
  if (!live() || handle < 0 || handle >= stream_count) return nullptr;
  return &table()[handle];
}

}  // namespace

int stream_init(int max) {
  if (live() || max < 1 || max > kTableLimit) return -1;
  if (dos::ems_total_pages() < 1) return -1;
  static_assert(sizeof(RecordStream) * kTableLimit <= kPageBytes);
  table_handle = dos::ems_allocate(1);
  if (table_handle < 0) return -1;
  initialised = true;
  owner = platform::machine_generation();
  max_streams = max;
  // May still hold the count of a previous machine's store.
  stream_count = 0;
  return 0;
}

StreamHandle stream_create(int32_t capacity) {
  if (!live() || capacity <= 0 || capacity > kMaxStreamCapacity) return -1;
  if (stream_count >= max_streams) return -1;
  // Rounds up to whole pages: 150000 bytes give 166383 / 16384 = 10 pages.
  int pages = (capacity + kPageBytes - 1) / kPageBytes;
  int handle = dos::ems_allocate(pages);
  if (handle < 0) return -1;
  RecordStream& s = table()[stream_count];
  s.ems_handle = handle;
  s.capacity = capacity;
  s.position = 0;
  // Counted only once the entry is complete, so a failed create uses up no handle.
  return static_cast<StreamHandle>(stream_count++);
}

int stream_seek(StreamHandle handle, int32_t offset, int origin) {
  RecordStream* s = find(handle);
  // An offset equal to the capacity is accepted, but a read or write there moves nothing and
  // returns -1.
  if (!s || origin != 0 || offset < 0 || offset > s->capacity) return -1;
  s->position = offset;
  return 0;
}

namespace {

// With capacity 100 and position 95, a length of 10 is cut to 5. The position never passes the
// capacity, so the result is not negative.
int32_t movable(const RecordStream& s, uint16_t length) {
  int32_t left = s.capacity - s.position;
  return length < left ? length : left;
}

}  // namespace

int stream_read(StreamHandle handle, void* buffer, uint16_t length) {
  RecordStream* s = find(handle);
  if (!s) return -1;
  int32_t n = movable(*s, length);
  if (n <= 0) return -1;
  std::memcpy(buffer, dos::ems_memory(s->ems_handle) + s->position, n);
  s->position += n;
  return n;
}

int stream_write(StreamHandle handle, const void* buffer, uint16_t length) {
  RecordStream* s = find(handle);
  if (!s) return -1;
  int32_t n = movable(*s, length);
  if (n <= 0) return -1;
  std::memcpy(dos::ems_memory(s->ems_handle) + s->position, buffer, n);
  s->position += n;
  return n;
}

int stream_release() {
  if (!live()) return -1;
  int result = 0;
  // The streams go before the table page, since their block handles are read from it. One failed
  // free doesn't stop the rest, and the store is closed either way.
  for (int i = 0; i < stream_count; ++i) {
    if (dos::ems_free(table()[i].ems_handle) != 0) result = -1;
  }
  if (dos::ems_free(table_handle) != 0) result = -1;
  initialised = false;
  table_handle = -1;
  stream_count = 0;
  return result;
}
