#pragma once

// The plumbing the interruption tests share: the child side (a till signed in
// against the test's fake API server, keeping its documents in a folder the
// test owns) and the parent side (the server's usual till answers, starting
// and killing the child, running its final check).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;

namespace core {
class Store;
}

namespace testsupport {

class FakeApiServer;

// ---- In the child ----

// Points the platform fakes and the documents at `folder`, the API at
// `baseUrl` with its time limits scaled by `timeScale`, and signs in as a
// till of location "L1".
void signInChildTill(const QString& folder, const QString& baseUrl, double timeScale);
// Starts the store with a ticker that never fires (the child syncs only when
// it says so) and no offline link.
void startChildStore(core::Store& store);
// Writes one line to the journal and flushes it to the disk.
void journalLine(QFile& journal, const QString& line);
// Prints the check's report as one JSON line on the standard output.
void printReport(const QJsonObject& report);

// ---- In the test ----

// The answers a till needs to start: products as given, one payment method,
// location "L1", no customers, empty shop settings.
void serveTillStart(FakeApiServer& server, std::function<QJsonArray()> products);

// Starts `program` (`mode`, folder, server, journal, run number) `runs`
// times, lets each run work for 150 ms and a random part of `spreadMs` (and
// at least until it has journalled once) and kills it. Check QTest::currentTestFailed() after.
void killAtRandomPoints(const QString& program, const QString& mode, const QString& folder, const QString& baseUrl,
                        const QString& journalPath, int runs, quint32 timingSeed, int spreadMs);
// The lines of the journal.
QStringList journalLines(const QString& journalPath);
// Runs the child's "check" to its end and gives the report it printed (empty
// when it failed; QTest::currentTestFailed() tells).
QJsonObject runCheck(const QString& program, const QString& folder, const QString& baseUrl);

}  // namespace testsupport
