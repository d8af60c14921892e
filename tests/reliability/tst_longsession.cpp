#include "reliability/configsession.h"
#include "support/reliabilitysummary.h"
#include "support/scriptedscope.h"

#include <QElapsedTimer>
#include <QTest>

#include <sqlite3.h>

#include <malloc.h>

// The sanitizers' count of live allocations, present when a sanitizer runtime is linked in or
// preloaded (the leak checker: LD_PRELOAD=liblsan.so.0); GCC ships no header declaring it.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// A long session: the integration settings loaded and saved again and again in one process.
// The heap in use must not grow from cycle to cycle, and the sanitizer build's leak checker
// must find nothing at exit. The time of a cycle is printed, early cycles against late ones.
//
// ORVANT_LONG_SESSION="processes,objects per group,mappings,cycles" sets the size; the suite
// runs a small configuration, the README records a run on the benchmark's large one (with
// the leak checker preloaded and QTEST_FUNCTION_TIMEOUT raised).
class TestLongSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reloadsAndSavesDoNotGrow();
};

namespace {

// Bytes of heap in use (not what the allocator keeps for reuse), without SQLite's page cache,
// which fills up to its configured size as the file's pages come and go.
qint64 heapInUse() {
    qint64 inUse = 0;
    if (__sanitizer_get_current_allocated_bytes) {
        inUse = qint64(__sanitizer_get_current_allocated_bytes());
    } else {
        const struct mallinfo2 info = mallinfo2();
        inUse = qint64(info.uordblks + info.hblkhd);
    }
    return inUse - sqlite3_memory_used();
}

}  // namespace

void TestLongSession::reloadsAndSavesDoNotGrow() {
    QList<int> size{20, 3, 2, 100};
    const QStringList given =
        qEnvironmentVariable("ORVANT_LONG_SESSION").split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < std::min(given.size(), size.size()); ++i) {
        size[i] = std::max(1, given[i].toInt());
    }
    const ConfigShape shape{size[0], size[1], size[2], 1, 4, 3, 2, 3, 4, 3, 3, 3, 3};
    const int cycles = std::max(size[3], 20);
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), shape, &error), qPrintable(error));
    ScriptedScope messages;  // any box would be a failure: none is scripted
    GeneratedSession session(database.db(), shape);
    QStringList firstSaved;

    constexpr int kWarmUp = 10;  // caches of Qt, SQLite and the collator fill up first
    constexpr int kSample = 10;
    qint64 heapAfterWarmUp = 0;
    double early = 0;
    double late = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        QElapsedTimer timer;
        timer.start();
        session.pages.release();
        session.load();
        QVERIFY(session.proc.LoadFailures.isEmpty());
        QVERIFY(session.save([] {}));
        const double ms = timer.nsecsElapsed() / 1e6;
        if (cycle == 1) {
            firstSaved = dumpSettingsTables(database);
        }
        if (cycle == kWarmUp) {
            heapAfterWarmUp = heapInUse();
        }
        if (cycle > kWarmUp && cycle <= kWarmUp + kSample) {
            early += ms / kSample;
        }
        if (cycle > cycles - kSample) {
            late += ms / kSample;
        }
    }
    QCOMPARE(messages.service.records().size(), 0);
    QCOMPARE(dumpSettingsTables(database), firstSaved);  // the same settings written each time
    const qint64 growth = heapInUse() - heapAfterWarmUp;
    const qint64 perCycle = growth / (cycles - kWarmUp);
    // A node, string or statement kept per cycle would cost far more than this.
    QVERIFY2(perCycle < 2048,
             qPrintable(QStringLiteral("heap grew %1 bytes per cycle").arg(perCycle)));
    reportReliability(
        QStringLiteral("long session"),
        QStringLiteral("%1 loads and saves of %2 processes x %3 objects per group x %4 "
                       "mappings in one process: heap in use %5 bytes per cycle after warm-up, "
                       "late cycles %6 ms against early %7 ms (ratio %8)")
            .arg(cycles)
            .arg(shape.processes)
            .arg(shape.perGroup)
            .arg(shape.mappings)
            .arg(perCycle)
            .arg(late, 0, 'f', 1)
            .arg(early, 0, 'f', 1)
            .arg(late / std::max(early, 1e-3), 0, 'f', 2));
}

QTEST_GUILESS_MAIN(TestLongSession)
#include "tst_longsession.moc"
