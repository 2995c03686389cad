#include "platform/digest.h"

#include <xxhash.h>
// On x86 the library picks the widest vector instructions the processor has
// when called through its dispatching names: several times the speed.
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
#include <xxh_x86dispatch.h>
#endif

namespace platform {

Digest digest_of(const void* bytes, size_t n) {
  XXH128_hash_t h = XXH3_128bits(bytes, n);
  return Digest{h.low64, h.high64};
}

}  // namespace platform
