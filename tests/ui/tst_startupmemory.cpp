// The heap that start-up frees is handed back to the system, at once when asked and by itself a
// moment after the window's first frame.
#include "app/ui/startup.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int freedMib = 64;
// What must come back of it at least: the window's own start may take some heap meanwhile.
constexpr qint64 expectedBackKb = 32 * 1024;

// Resident KiB of this process's main heap (where the GUI thread allocates).
qint64 heapResidentKb()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    // A mapping's header starts with its address (lower-case hex), its fields with a capital.
    bool inHeap = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (!std::isupper(static_cast<unsigned char>(line.front())))
            inHeap = line.endsWith("[heap]");
        else if (inHeap && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Leaves `mib` MiB of touched, freed heap behind a block still in use, so the C library cannot
// give it back by itself by shrinking the heap's top.
class FreedHeap
{
public:
    explicit FreedHeap(int mib)
    {
        constexpr std::size_t blockSize = 1024;
        std::vector<void *> blocks;
        blocks.reserve(std::size_t(mib) * 1024);
        for (int i = 0; i < mib * 1024; ++i) {
            void *block = std::malloc(blockSize);
            std::memset(block, 1, blockSize);
            blocks.push_back(block);
        }
        m_guard = std::malloc(blockSize);
        for (void *block : blocks)
            std::free(block);
    }
    ~FreedHeap() { std::free(m_guard); }
    FreedHeap(const FreedHeap &) = delete;
    FreedHeap &operator=(const FreedHeap &) = delete;

private:
    void *m_guard = nullptr;
};

} // namespace

class TestStartupMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator keeps freed memory itself");
#endif
        QVERIFY(heapResidentKb() >= 0);
    }

    void handsFreedHeapBack()
    {
        const FreedHeap freed(freedMib);
        const qint64 before = heapResidentKb();
        QVERIFY(Startup::releaseFreedMemory());
        const qint64 back = before - heapResidentKb();
        QVERIFY2(back >= expectedBackKb, qPrintable(QStringLiteral("%1 KiB back").arg(back)));
    }

    void handsItBackAfterTheFirstFrame()
    {
        const FreedHeap freed(freedMib);
        const qint64 before = heapResidentKb();
        QQuickWindow window;
        window.resize(200, 200);
        Startup::releaseFreedMemoryAfterFirstFrame(&window);
        // Not before the frame: nothing is handed back while start-up is still under way.
        QVERIFY(before - heapResidentKb() < expectedBackKb);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(before - heapResidentKb() >= expectedBackKb, 30000);
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestStartupMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupmemory.moc"
