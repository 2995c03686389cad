#include "search/compare.h"

#include <cstdint>
#include <cstring>

#include "platform/machine.h"

namespace {

// Large reads: the outcome is that of a chunk-by-chunk comparison, at a small
// fraction of the system calls.
constexpr size_t kChunkBytes = 128 * 1024;

uint8_t chunk_a[kChunkBytes];
uint8_t chunk_b[kChunkBytes];

Sameness compare_open_files(int a, int b) {
  dos::FileIdentity id_a;
  dos::FileIdentity id_b;
  // Without both identities the two may be one file: never call them copies.
  if (dos::identify(a, id_a) != 0 || dos::identify(b, id_b) != 0) return Sameness::kDifferent;
  if (platform::same_host_file(id_a, id_b)) return Sameness::kSameFile;
  return files_identical(a, b) ? Sameness::kIdentical : Sameness::kDifferent;
}

}  // namespace

bool files_identical(int source_handle, int target_handle) {
  for (;;) {
    long a = read_fully(source_handle, chunk_a, kChunkBytes);
    long b = read_fully(target_handle, chunk_b, kChunkBytes);
    if (a < 0 || b < 0 || a != b) return false;
    if (a == 0) return true;
    if (memcmp(chunk_a, chunk_b, static_cast<size_t>(a)) != 0) return false;
  }
}

Sameness compare_paths(const char* path_a, const char* path_b) {
  int a = -1;
  int b = -1;
  if (dos::open_read(path_a, a) != 0) return Sameness::kOpenFailed;
  if (dos::open_read(path_b, b) != 0) {
    dos::close(a);
    return Sameness::kOpenFailed;
  }
  Sameness result = compare_open_files(a, b);
  dos::close(a);
  dos::close(b);
  return result;
}

long read_fully(int handle, uint8_t* into, size_t n) {
  size_t got = 0;
  while (got < n) {
    long r = dos::read(handle, into + got, n - got);
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<long>(got);
}
