#pragma once

#include <QJsonObject>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace shell {
class ShellAppBar;
}

namespace purchasing {

// The dialog that receives goods: one quantity per line of the order,
// prefilled with what is outstanding, and an optional markup.
class ReceiveDialog : public QWidget {
    Q_OBJECT
public:
    explicit ReceiveDialog(const QList<QJsonObject>& lines, QWidget* parent = nullptr);
    QList<QLineEdit*> quantityFields() const { return quantities_; }
    QLineEdit* markupField() const { return markup_; }
    QPushButton* receiveButton() const { return receive_; }
    QPushButton* cancelButton() const { return cancel_; }
    QStringList quantities() const;

private:
    QList<QLineEdit*> quantities_;
    QLineEdit* markup_;
    QPushButton* receive_;
    QPushButton* cancel_;
};

// One purchase order and what can be done with it: receive goods (all or
// part, optionally with a markup), cancel, delete a draft, unpost a received
// order, export it as a spreadsheet to share. Closes with true after a
// deletion, otherwise with whether anything changed (also announced by
// `changedOrder`, so callers reload however the page is left).
class PurchaseScreen : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseScreen(QString id, QWidget* parent = nullptr);

    const std::optional<QJsonObject>& order() const { return order_; }
    QString error() const { return error_; }
    bool changed() const { return changed_; }
    bool busy() const { return busy_; }
    bool exporting() const { return exporting_; }
    QToolButton* exportButton() const { return export_; }
    QPushButton* actionButton(const QString& name) const;

    QCoro::Task<> load();
    QCoro::Task<> receive();
    QCoro::Task<> cancelOrder();
    QCoro::Task<> removeOrder();
    QCoro::Task<> unpost();
    QCoro::Task<> exportOrder();

Q_SIGNALS:
    void changedOrder();
    void loaded();
    void actionDone();

private:
    void rebuild();
    void setBusy(bool busy);
    void setExporting(bool exporting);
    QCoro::Task<bool> ask(QString question);
    QCoro::Task<> act(QString method, QString path, QJsonObject body, bool leave);
    QWidget* headCard(const QJsonObject& order);
    QWidget* lineRow(const QJsonObject& line, const QString& currency);

    QString id_;
    std::optional<QJsonObject> order_;
    QString error_;
    bool changed_ = false;
    bool busy_ = false;
    bool exporting_ = false;
    shell::ShellAppBar* bar_ = nullptr;
    QToolButton* export_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QList<QPushButton*> actions_;
};

// Writes the exported spreadsheet into a folder of its own (readable only by
// the user) under the temporary folder; the path, or empty when it failed.
QString writeExport(const QByteArray& bytes, const QString& number);

}  // namespace purchasing
