#pragma once
// Box2D's heap blocks (its block allocator's chunks, its trees, buffers and
// the world itself), kept for reuse by size: a world made anew for each level
// is built in the blocks the last one gave back instead of reaching the heap.
// What is built in them is a fresh world all the same. Under AddressSanitizer
// a kept block is poisoned until it is taken again. Box2D reaches them through
// its settings (box2d_settings/b2_user_settings.h), so this header stays C++11.
#include <cstddef>

namespace platform {
namespace box2d_blocks {

/// A block of at least `bytes`, aligned for any standard type.
void* Take(std::size_t bytes);
/// Gives back a block from Take.
void Give(void* block) noexcept;
/// Returns this thread's kept blocks to the heap.
void Trim() noexcept;
/// Blocks this thread has taken and not given back.
std::size_t InUse() noexcept;

}  // namespace box2d_blocks
}  // namespace platform
