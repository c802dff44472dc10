#include "forkedchild.h"
#include "heapsettings.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// The heap keeps a freed large block for the next job instead of returning it to the system.
class TestHeapSettings : public QObject
{
    Q_OBJECT

private slots:
    void freedLargeBlockStaysInHeap();
};

void TestHeapSettings::freedLargeBlockStaysInHeap()
{
#if !defined(__GLIBC__)
    QSKIP("Only the GNU C library's heap is tuned.");
#elif defined(OSTREL_TEST_ADDRESS_SANITIZER)
    QSKIP("The address sanitizer's allocator stands in for the C library's heap.");
#else
    HeapSettings::keepFreedMemoryForReuse();
    const std::size_t size = std::size_t(8) << 20;
    const struct mallinfo2 before = mallinfo2();
    void *block = std::malloc(size);
    QVERIFY(block);
    std::memset(block, 1, size);
    const struct mallinfo2 holding = mallinfo2();
    // By default a block this large gets a mapping of its own, unmapped again when freed.
    QVERIFY(holding.hblkhd < before.hblkhd + size);
    std::free(block);
    const struct mallinfo2 after = mallinfo2();
    QVERIFY2(after.fordblks >= size, qPrintable(QString::number(after.fordblks)));
    QVERIFY(after.arena >= size);
#endif
}

QTEST_APPLESS_MAIN(TestHeapSettings)
#include "tst_heapsettings.moc"
