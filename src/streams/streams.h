// Record streams: fixed-capacity seekable byte streams in expanded memory.
// Call order: stream_init once, stream_create for each stream, then seeks,
// reads and writes, and stream_release at the end (also after a failed init
// or create).
#pragma once

#include <cstdint>

using StreamHandle = int16_t;

// Room for the paths of a whole drive of deep directories.
constexpr int32_t kMaxStreamCapacity = 8 * 1024 * 1024;

// Returns 0, or -1 without a usable expanded-memory manager or a second time.
int stream_init(int max_streams);
// Returns a handle at position 0, or -1 (bad capacity, table full, no memory).
StreamHandle stream_create(int32_t capacity);
// Origin 0 (from the start) only. Returns 0, or -1 past the capacity.
int stream_seek(StreamHandle handle, int32_t offset, int origin);
// Move bytes at the position and advance it; return the count moved, cut at
// the capacity, or -1 when nothing moves.
int stream_read(StreamHandle handle, void* buffer, uint16_t length);
int stream_write(StreamHandle handle, const void* buffer, uint16_t length);
// Frees every stream and the store; 0, or -1 when never initialised.
int stream_release();
