#pragma once

// The operations on one ready bouquet, free of widgets: rename, new price,
// more copies, taking apart and writing off; each syncs the catalog store
// and reloads the record (or ends the screen).

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace bouquets {

// What a dialog's answer sends, none when it sends nothing.
// The price keeps only its digits and must be above 0.
std::optional<qint64> priceAnswer(const QString& text);
// Copies: a whole number as typed, above 0 ("2.5", "0", "-1" send nothing).
std::optional<qint64> copiesAnswer(const QString& text);
// A name or reason: trimmed, none when empty.
std::optional<QString> textAnswer(const QString& text);

class BouquetOps : public QObject {
    Q_OBJECT

public:
    explicit BouquetOps(QJsonObject record, QObject* parent = nullptr);

    QJsonObject record;
    bool busy = false;
    bool changedAny = false;  // the screen's result
    int copies = 1;           // the desktop stepper

    QString id() const;
    bool available() const;

    // What ended the operation: an error to show, or the screen to close.
    struct Outcome {
        std::optional<QString> error;
        bool close = false;
    };
    QCoro::Task<Outcome> rename(QString name);
    QCoro::Task<Outcome> setPrice(qint64 price);
    QCoro::Task<Outcome> restock(qint64 copies);
    QCoro::Task<Outcome> disassemble();
    QCoro::Task<Outcome> writeOff(QString reason);

    // Starts a store sync (tests replace it).
    std::function<void()> syncStore;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<Outcome> run(std::function<QCoro::Task<>()> action, bool leave);
};

}  // namespace bouquets
