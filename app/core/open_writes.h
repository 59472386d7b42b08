#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <map>

namespace core {

// The numbered writes whose request is still open. A write counts from the
// moment it takes its number (WriteSequence), not from when it enters a
// queue: while its request waits for an answer it is listed here, and a
// shift change made after it waits until it was answered or queued.
class OpenWrites : public QObject {
    Q_OBJECT

public:
    static OpenWrites& instance();

    // One write listed for as long as it lives: made right after the write
    // took its number, gone once it was answered, refused or queued. A
    // write without a number (0) is not listed.
    class Entry {
    public:
        Entry(const QString& method, const QString& path, const QJsonValue& body, qint64 seq);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        quint64 serial_ = 0;
    };

    // The open writes as queue entries ("method", "path", "body", "_seq"),
    // in the order they were made.
    QList<QJsonObject> entries() const;

Q_SIGNALS:
    // A write was answered, refused or queued.
    void left();

private:
    OpenWrites() = default;
    std::map<quint64, QJsonObject> open_;
    quint64 serial_ = 0;
};

}  // namespace core
