#pragma once

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>


namespace core {

// The one way the catalog store and the till data write and delete their
// local documents: the operations on one document run strictly one after
// another, in the order in which they were asked for, each written whole
// from the caller's value (never read back and patched).
class DocumentWriter : public QObject {
    Q_OBJECT

public:
    static DocumentWriter& instance();

    // Replaces the document (Disk::write) once the earlier operations on
    // the same name have ended; failures reach the caller.
    QCoro::Task<> write(QString name, QJsonValue value);
    // The same with the document's JSON text (Disk::writeText).
    QCoro::Task<> writeText(QString name, QByteArray text);
    // Deletes the document (Disk::remove), in the same order.
    QCoro::Task<> remove(QString name);

Q_SIGNALS:
    void released();

private:
    DocumentWriter() = default;
    QCoro::Task<> waitTurn(const QString& name, quint64 ticket);
    void done(const QString& name);

    struct Lane {
        quint64 next = 0;     // ticket of the next operation asked for
        quint64 serving = 0;  // ticket of the operation allowed to run
    };
    QHash<QString, Lane> lanes_;
};

}  // namespace core
