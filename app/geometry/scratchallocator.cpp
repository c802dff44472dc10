#include "scratchallocator.h"

#include <new>

namespace ScratchMemory {

namespace {

// Blocks are whole powers of two from 64 bytes on; larger requests than the biggest class go to
// the heap as they are.
constexpr int classCount = 15;
constexpr std::size_t smallestBlock = 64;
constexpr std::size_t largestBlock = smallestBlock << (classCount - 1);
// What one thread keeps for reuse: enough for every array of one large outline at a time.
constexpr std::size_t keptBytesLimit = std::size_t(8) << 20;

struct FreeBlock
{
    FreeBlock *next;
};

int classOf(std::size_t bytes)
{
    int index = 0;
    std::size_t size = smallestBlock;
    while (size < bytes) {
        size <<= 1;
        ++index;
    }
    return index;
}

class Pool
{
public:
    ~Pool()
    {
        for (FreeBlock *&head : m_free) {
            while (head) {
                FreeBlock *next = head->next;
                ::operator delete(head);
                head = next;
            }
        }
        s_gone = true;
    }

    void *take(int index)
    {
        FreeBlock *block = m_free[index];
        if (!block)
            return ::operator new(smallestBlock << index);
        m_free[index] = block->next;
        m_keptBytes -= smallestBlock << index;
        return block;
    }

    void give(void *memory, int index) noexcept
    {
        const std::size_t size = smallestBlock << index;
        if (m_keptBytes + size > keptBytesLimit) {
            ::operator delete(memory);
            return;
        }
        auto *block = static_cast<FreeBlock *>(memory);
        block->next = m_free[index];
        m_free[index] = block;
        m_keptBytes += size;
    }

    std::size_t keptBytes() const noexcept { return m_keptBytes; }

    // Set once the thread's pool is gone: blocks freed later, by destructors of the thread's
    // last objects, go straight back to the heap.
    static thread_local bool s_gone;

private:
    FreeBlock *m_free[classCount] = {};
    std::size_t m_keptBytes = 0;
};

thread_local bool Pool::s_gone = false;
thread_local Pool pool;

} // namespace

void *allocate(std::size_t bytes)
{
    if (bytes > largestBlock)
        return ::operator new(bytes);
    const int index = classOf(bytes);
    if (Pool::s_gone)
        return ::operator new(smallestBlock << index);
    return pool.take(index);
}

void release(void *block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes > largestBlock || Pool::s_gone) {
        ::operator delete(block);
        return;
    }
    pool.give(block, classOf(bytes));
}

std::size_t keptBytes() noexcept
{
    return Pool::s_gone ? 0 : pool.keptBytes();
}

} // namespace ScratchMemory
