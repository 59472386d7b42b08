#include "test_registry.h"
#include "platform/memory_release.h"

#include <QtTest>

#include <vector>

class MemoryReleaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Making a block's pages present touches each of them: what the block
    // held stays as it was, whatever its size and wherever it starts.
    void prefaultKeepsWhatTheBlockHolds_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::newRow("below the size worth it") << 0 << 4096;
        QTest::newRow("a page's middle to a page's middle") << 123 << (1024 * 1024 + 4567);
        QTest::newRow("several megabytes") << 0 << (8 * 1024 * 1024);
    }
    void prefaultKeepsWhatTheBlockHolds()
    {
        QFETCH(int, offset);
        QFETCH(int, size);
        std::vector<unsigned char> block(size_t(offset + size));
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>((i * 131 + 7) % 251);
        const std::vector<unsigned char> before = block;
        platform::prefault(block.data() + offset, size_t(size));
        QVERIFY(block == before);
    }
};

KESTROVA_TEST_APPLESS(MemoryReleaseTest)
#include "test_memory_release.moc"
