#ifndef SCRATCHALLOCATOR_H
#define SCRATCHALLOCATOR_H

#include <cstddef>
#include <deque>
#include <vector>

// Memory for the short-lived arrays of the decomposition steps. Publishing decomposes thousands
// of small outlines in a row while the template data grows around them; each array taken from the
// general heap there costs more than the work done on it. Freed blocks go back to a list of the
// thread they are freed on, by size, and serve the next outline; what is kept stays bounded.
namespace ScratchMemory {

void *allocate(std::size_t bytes);
void release(void *block, std::size_t bytes) noexcept;
// The bytes the calling thread keeps for reuse; tests watch the pool through it.
std::size_t keptBytes() noexcept;

} // namespace ScratchMemory

// A stateless allocator over ScratchMemory: containers using it may live anywhere and be freed on
// any thread.
template<typename T>
class ScratchAllocator
{
public:
    using value_type = T;

    ScratchAllocator() noexcept = default;
    template<typename U>
    ScratchAllocator(const ScratchAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t count) { return static_cast<T *>(ScratchMemory::allocate(count * sizeof(T))); }
    void deallocate(T *block, std::size_t count) noexcept { ScratchMemory::release(block, count * sizeof(T)); }

    template<typename U>
    bool operator==(const ScratchAllocator<U> &) const noexcept
    {
        return true;
    }
    template<typename U>
    bool operator!=(const ScratchAllocator<U> &) const noexcept
    {
        return false;
    }
};

template<typename T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;
template<typename T>
using ScratchDeque = std::deque<T, ScratchAllocator<T>>;

#endif
