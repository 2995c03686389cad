// The one digest of bytes that the file services and the search both take
// (XXH3, 128 bits): a digest only ever tells bytes apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct Digest {
  uint64_t low = 0;
  uint64_t high = 0;
  bool operator==(const Digest&) const = default;
};

Digest digest_of(const void* bytes, size_t n);

}  // namespace platform
