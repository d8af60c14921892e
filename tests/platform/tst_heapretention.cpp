#include "platform/heapretention.h"

#include <QTest>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <memory>
#include <vector>

// glibc reports its free heap from 2.33 on.
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 33)
#define HEAP_REPORT_AVAILABLE
#endif
#endif

// Freed heap stays with the process for the next load.
class TestHeapRetention : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freedTreeStaysForTheNextOne();
};

void TestHeapRetention::freedTreeStaysForTheNextOne() {
#if defined(HEAP_REPORT_AVAILABLE)
    if (!retainFreedHeap()) {
        QSKIP("the allocator in use ignores the setting");
    }
    // A tree's worth of small blocks, the last ones at the top of the heap, freed together.
    constexpr size_t kBlocks = 100'000;
    constexpr size_t kBlockBytes = 200;
    {
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.reserve(kBlocks);
        for (size_t i = 0; i < kBlocks; ++i) {
            blocks.push_back(std::make_unique<char[]>(kBlockBytes));
        }
    }
    // By default all but 128 KiB of the free top would have gone back to the system.
    const struct mallinfo2 heap = mallinfo2();
    QVERIFY2(heap.fordblks >= kBlocks * kBlockBytes * 9 / 10,
             qPrintable(QStringLiteral("free heap kept: %1 bytes").arg(heap.fordblks)));
#else
    QSKIP("no glibc to ask how much free heap it keeps");
#endif
}

QTEST_GUILESS_MAIN(TestHeapRetention)
#include "tst_heapretention.moc"
