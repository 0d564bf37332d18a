#pragma once
// Box2D's heap blocks (its block allocator's chunks, its trees, buffers and
// the world itself), kept for reuse by size: a world made anew for each level
// is built in the blocks the last one gave back instead of reaching the heap.
// What is built in them is a fresh world all the same. Under AddressSanitizer
// a kept block is poisoned until it is taken again.
#include <cstddef>

namespace platform::box2d_blocks {

/// A block of at least `bytes`, aligned for any standard type.
void* Take(std::size_t bytes);
/// Gives back a block from Take.
void Give(void* block) noexcept;
/// Returns this thread's kept blocks to the heap.
void Trim() noexcept;

}  // namespace platform::box2d_blocks
