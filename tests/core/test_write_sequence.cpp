// The count shared by the offline queue and the sales outbox: the number
// a write takes when the user confirms it.

#include "test_registry.h"
#include "core/disk.h"
#include "core/offline_rules.h"
#include "core/write_sequence.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using core::WriteSequence;

class WriteSequenceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { core::Disk::setFolder(QString()); }

    // The next number, as a till starts over the documents of its folder:
    // above the count kept on the disk and above every entry the queues
    // hold as they load, whichever is greater. A count that does not read
    // as a number of the queues' rules (too great, below one, not whole,
    // not a number) counts as no count: it never makes the numbers taken
    // after it unreadable, which would store every later write without
    // one. The count is kept again with the next number stored. Numbers are
    // written "+n": n above the greatest taken before the row.
    void nextNumber_data()
    {
        QTest::addColumn<QString>("kept");     // the count on the disk; empty: no document
        QTest::addColumn<int>("entries");      // the greatest entry of the queues, +n; 0: none
        QTest::addColumn<int>("next");         // +n
        QTest::newRow("the kept count") << "+100" << 0 << 101;
        QTest::newRow("the kept count ahead of the entries") << "+100" << 40 << 101;
        QTest::newRow("no document: raised from the entries") << "" << 40 << 41;
        QTest::newRow("the document behind the entries") << "+10" << 40 << 41;
        QTest::newRow("too great") << "9.5e15" << 5 << 6;
        QTest::newRow("the greatest a number may be") << "9e15" << 5 << 6;
        QTest::newRow("below one") << "-3" << 5 << 6;
        QTest::newRow("not whole") << "+20.5" << 5 << 6;
        QTest::newRow("text") << "\"+100\"" << 5 << 6;
    }
    void nextNumber()
    {
        QFETCH(QString, kept);
        QFETCH(int, entries);
        QFETCH(int, next);
        const qint64 base = WriteSequence::take();
        QTemporaryDir dir;
        core::Disk::setFolder(dir.path() + "/docs");
        if (!kept.isEmpty()) {
            const QJsonValue last = kept.startsWith('+') ? QJsonValue(double(base) + kept.mid(1).toDouble())
                                                         : QJsonDocument::fromJson("[" + kept.toUtf8() + "]").array().first();
            testsupport::runTask(core::Disk::write("write_sequence", QJsonObject{{"last", last}}));
        }
        if (entries > 0) WriteSequence::atLeastOf({QJsonObject{{"_seq", double(base + entries)}}, QJsonObject{{"_seq", 1.0}}});

        const qint64 taken = WriteSequence::take();
        QCOMPARE(taken, base + next);
        QCOMPARE(core::offline::sequenceOf(QJsonObject{{"_seq", double(taken)}}), std::optional<qint64>(taken));

        // Stored in a queue, it is the count on the disk, read after a restart.
        WriteSequence::keep(taken);
        QTRY_COMPARE(testsupport::runTask(core::Disk::read("write_sequence")).value_or(QJsonValue()).toObject().value("last"),
                     QJsonValue(double(taken)));
    }
};

KESTROVA_TEST_GUILESS(WriteSequenceTest)
#include "test_write_sequence.moc"
