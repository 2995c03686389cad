/*
 * Hands out blocks of 16 KiB pages by handle, an index into blocks_ whose slot is free when it
 * holds no bytes; used_ counts the pages out and bounds what can still be given.
 */
#include "platform/expanded_memory.h"

#include <cstdlib>

namespace platform {

void ExpandedMemory::Free::operator()(uint8_t* p) const { std::free(p); }

ExpandedMemory::ExpandedMemory(long kib) {
  // Rounded down to whole pages: 40 KiB gives 2. For 0 or less total_ stays -1, no manager.
  if (kib > 0) total_ = static_cast<int>(kib * 1024 / kPageBytes);
}

int ExpandedMemory::total_pages() const { return total_; }

int ExpandedMemory::free_pages() const { return total_ < 0 ? 0 : total_ - used_; }

int ExpandedMemory::allocate(int pages) {
  if (total_ < 0 || pages <= 0 || pages > free_pages()) return -1;
  Block block;
  block.pages = pages;
  block.bytes.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pages), kPageBytes)));
  if (!block.bytes) return -1;
  used_ += pages;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (!blocks_[i].bytes) {
      blocks_[i] = std::move(block);
      return static_cast<int>(i);
    }
  }
  blocks_.push_back(std::move(block));
  return static_cast<int>(blocks_.size() - 1);
}

int ExpandedMemory::release(int handle) {
  if (handle < 0 || handle >= static_cast<int>(blocks_.size()) || !blocks_[handle].bytes) return -1;
  used_ -= blocks_[handle].pages;
  // The slot is emptied, not erased, so that the handles after it keep their numbers.
  blocks_[handle] = Block{};
  return 0;
}

uint8_t* ExpandedMemory::memory(int handle) {
  if (handle < 0 || handle >= static_cast<int>(blocks_.size())) return nullptr;
  return blocks_[handle].bytes.get();
}

}  // namespace platform
