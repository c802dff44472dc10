#include "scratchallocator.h"

#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

// The per-thread block pool: blocks come back for the next request of their size class, what a
// thread keeps stays within 8 MB, and blocks may be freed on any thread, also after the one that
// took them has ended or while a thread's last objects are being destroyed.

namespace {

constexpr qint64 MB = qint64(1) << 20;

struct Step
{
    enum Op {
        Allocate,       // slot = allocate(bytes)
        Release,        // release(slot, bytes of its allocation)
        Kept,           // expect keptBytes() == bytes
        Same,           // expect slot == the block in slot number bytes
        ReleaseAway,    // another thread releases slot, finds the block in its own pool, and ends
        AllocateAway,   // another thread allocates slot and ends before the block is released
    };
    Op op;
    int slot;
    qint64 bytes;
};

struct Slot
{
    void *block = nullptr;
    std::size_t bytes = 0;
};

// Runs the steps on the calling thread; every failed expectation becomes one line.
QStringList run(const QList<Step> &steps)
{
    QStringList failures;
    Slot held[16];
    for (int n = 0; n < steps.size(); ++n) {
        const Step &step = steps.at(n);
        Slot &slot = held[step.slot];
        const QString where = QStringLiteral("step %1: ").arg(n);
        switch (step.op) {
        case Step::Allocate:
            slot.bytes = std::size_t(step.bytes);
            slot.block = ScratchMemory::allocate(slot.bytes);
            // The whole block is the caller's.
            std::memset(slot.block, 0xa5, slot.bytes);
            break;
        case Step::Release:
            ScratchMemory::release(slot.block, slot.bytes);
            break;
        case Step::Kept:
            if (qint64(ScratchMemory::keptBytes()) != step.bytes)
                failures << where + QStringLiteral("kept %1, expected %2").arg(ScratchMemory::keptBytes()).arg(step.bytes);
            break;
        case Step::Same:
            if (slot.block != held[step.bytes].block)
                failures << where + QStringLiteral("slot %1 holds another block than slot %2").arg(step.slot).arg(step.bytes);
            break;
        case Step::ReleaseAway: {
            QString away;
            std::thread([&slot, &away] {
                ScratchMemory::release(slot.block, slot.bytes);
                if (ScratchMemory::keptBytes() == 0)
                    away = QStringLiteral("the other thread keeps nothing");
                void *again = ScratchMemory::allocate(slot.bytes);
                if (again != slot.block)
                    away = QStringLiteral("the other thread does not reuse the block");
                ScratchMemory::release(again, slot.bytes);
            }).join();
            if (!away.isEmpty())
                failures << where + away;
            break;
        }
        case Step::AllocateAway:
            std::thread([&slot, &step] {
                slot.bytes = std::size_t(step.bytes);
                slot.block = ScratchMemory::allocate(slot.bytes);
                std::memset(slot.block, 0x5a, slot.bytes);
            }).join();
            break;
        }
    }
    return failures;
}

// Blocks handed back to the heap by the calling thread while it counts them.
thread_local bool countingFrees = false;
thread_local int heapFrees = 0;

// Destroyed after the pool of its thread when constructed before the pool's first use, as the
// thread's own last objects are.
struct LateObject
{
    ~LateObject()
    {
        countingFrees = true;
        heapFrees = 0;
        void *block = ScratchMemory::allocate(100);
        std::memset(block, 1, 100);
        ScratchMemory::release(block, 100);
        countingFrees = false;
        freedAtExit = heapFrees;
    }
    static std::atomic<int> freedAtExit;
};

std::atomic<int> LateObject::freedAtExit{ -1 };

} // namespace

// The heap as usual, with the frees counted where a test asks for it.
void *operator new(std::size_t bytes)
{
    if (void *block = std::malloc(bytes ? bytes : 1))
        return block;
    throw std::bad_alloc();
}

void *operator new[](std::size_t bytes)
{
    return operator new(bytes);
}

void operator delete(void *block) noexcept
{
    if (block && countingFrees)
        ++heapFrees;
    std::free(block);
}

void operator delete[](void *block) noexcept
{
    operator delete(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    operator delete(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
    operator delete(block);
}

Q_DECLARE_METATYPE(Step)

class TestScratchAllocator : public QObject
{
    Q_OBJECT

private slots:
    void pool_data();
    void pool();
    void freesAfterThePoolIsGone();
};

void TestScratchAllocator::pool_data()
{
    QTest::addColumn<QList<Step>>("steps");

    QTest::newRow("freed block serves the next request of its class")
        << QList<Step>{ { Step::Allocate, 0, 100 }, { Step::Kept, 0, 0 }, { Step::Release, 0, 0 },
                        { Step::Kept, 0, 128 }, { Step::Allocate, 1, 65 }, { Step::Same, 1, 0 },
                        { Step::Kept, 0, 0 }, { Step::Release, 1, 0 } };
    QTest::newRow("other classes are kept apart")
        << QList<Step>{ { Step::Allocate, 0, 64 }, { Step::Release, 0, 0 }, { Step::Allocate, 1, 65 },
                        { Step::Kept, 0, 64 }, { Step::Allocate, 2, 1 }, { Step::Same, 2, 0 },
                        { Step::Kept, 0, 0 }, { Step::Release, 1, 0 }, { Step::Release, 2, 0 },
                        { Step::Kept, 0, 192 } };
    QTest::newRow("last freed, first reused")
        << QList<Step>{ { Step::Allocate, 0, 4000 }, { Step::Allocate, 1, 4096 }, { Step::Release, 0, 0 },
                        { Step::Release, 1, 0 }, { Step::Allocate, 2, 3000 }, { Step::Same, 2, 1 },
                        { Step::Allocate, 3, 4096 }, { Step::Same, 3, 0 }, { Step::Kept, 0, 0 },
                        { Step::Release, 2, 0 }, { Step::Release, 3, 0 }, { Step::Kept, 0, 8192 } };

    // Nine blocks of the largest class: eight fill the 8 MB, the ninth and any smaller block
    // freed then go back to the heap; the limit counts the blocks of every class together.
    QList<Step> limit;
    for (int i = 0; i < 9; ++i)
        limit << Step{ Step::Allocate, i, MB };
    limit << Step{ Step::Allocate, 9, 64 };
    for (int i = 0; i < 9; ++i)
        limit << Step{ Step::Release, i, 0 } << Step{ Step::Kept, 0, std::min(i + 1, 8) * MB };
    limit << Step{ Step::Release, 9, 0 } << Step{ Step::Kept, 0, 8 * MB } << Step{ Step::Allocate, 10, MB }
          << Step{ Step::Same, 10, 7 } << Step{ Step::Kept, 0, 7 * MB } << Step{ Step::Allocate, 11, 64 }
          << Step{ Step::Kept, 0, 7 * MB } << Step{ Step::Release, 11, 0 } << Step{ Step::Kept, 0, 7 * MB + 64 }
          << Step{ Step::Release, 10, 0 } << Step{ Step::Kept, 0, 7 * MB + 64 };
    QTest::newRow("8 MB kept at most") << limit;
    QTest::newRow("beyond the largest class straight to the heap")
        << QList<Step>{ { Step::Allocate, 0, MB + 1 }, { Step::Release, 0, 0 }, { Step::Kept, 0, 0 },
                        { Step::Allocate, 1, 10 * MB }, { Step::Release, 1, 0 }, { Step::Kept, 0, 0 } };
    QTest::newRow("freed on another thread")
        << QList<Step>{ { Step::Allocate, 0, 256 }, { Step::ReleaseAway, 0, 0 }, { Step::Kept, 0, 0 } };
    QTest::newRow("freed after the thread that took it ended")
        << QList<Step>{ { Step::AllocateAway, 0, 300 }, { Step::Kept, 0, 0 }, { Step::Release, 0, 0 },
                        { Step::Kept, 0, 512 }, { Step::Allocate, 1, 512 }, { Step::Same, 1, 0 },
                        { Step::Release, 1, 0 } };
}

void TestScratchAllocator::pool()
{
    QFETCH(QList<Step>, steps);

    // A new thread starts with an empty pool, whatever earlier rows left on theirs.
    QStringList failures;
    std::thread([&] { failures = run(steps); }).join();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void TestScratchAllocator::freesAfterThePoolIsGone()
{
    LateObject::freedAtExit = -1;
    bool pooled = false;
    std::thread([&pooled] {
        thread_local LateObject late;
        (void)late;
        void *block = ScratchMemory::allocate(64);
        ScratchMemory::release(block, 64);
        pooled = ScratchMemory::keptBytes() == 64;
    }).join();
    QVERIFY(pooled);
    // The block taken and freed in the late destructor went back to the heap, not into the
    // pool that was already destroyed.
    QCOMPARE(LateObject::freedAtExit.load(), 1);
}

QTEST_APPLESS_MAIN(TestScratchAllocator)
#include "tst_scratchallocator.moc"
