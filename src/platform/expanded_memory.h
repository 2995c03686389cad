// Expanded memory as a pool of 16 KiB pages, shared by both machines.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class ExpandedMemory {
 public:
  static constexpr int kPageBytes = 16384;
  // The store a run is given unless told otherwise: the 2048 pages of a full
  // expanded memory, enough for every stream. Pages cost nothing until used.
  static constexpr long kDefaultKib = 32768;

  // kib = 0 means no expanded-memory manager at all.
  explicit ExpandedMemory(long kib);

  int total_pages() const;  // -1 without a manager
  int free_pages() const;
  int allocate(int pages);  // handle, or -1
  int release(int handle);  // 0, or -1 for a handle not allocated
  uint8_t* memory(int handle);

 private:
  // Zeroed pages from calloc, which leaves fresh pages from the system
  // untouched until they are used.
  struct Free {
    void operator()(uint8_t* p) const;
  };
  struct Block {
    int pages = 0;
    std::unique_ptr<uint8_t[], Free> bytes;
  };
  int total_ = -1;
  int used_ = 0;
  std::vector<Block> blocks_;
};

}  // namespace platform
