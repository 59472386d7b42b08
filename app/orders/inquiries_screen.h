#pragma once

#include "kit/load_generation.h"
#include "kit/pills.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPlainTextEdit;
#include <QScrollArea>
class QToolButton;
class QVBoxLayout;

namespace kit {
class KitButton;
}

namespace orders {

// ---- Rules ----------------------------------------------------------------------------------

QRgb inquiryStatusColor(const QString& status);
kit::Tone inquiryStatusTone(const QString& status);
// "status" (none for all), "includeSpam" for spam, "page", "limit" 30.
QVariantMap inquiriesQuery(const std::optional<QString>& status, int page);
// The digits a customer's phone must end with: all of them below 10, else
// the last 9; none without digits.
std::optional<QString> phoneKey(const QString& phone);
// The first customer whose phone digits end with the key.
std::optional<QJsonObject> customerForPhone(const QList<QJsonObject>& customers, const QString& phone);
// The bottom bar's and the header menu's actions for a status: "order",
// "take", "resolve", "reopen", "spam".
QStringList inquiryBarActions(const QString& status);
QStringList inquiryMenuActions(const QString& status);
// "tel:" followed by the phone's "+" and digits; empty without digits.
QString telUrl(const QString& phone);

// The storefront's inquiries of one status filter, page by page; one opens
// beside the list on wide windows and as a page on narrow ones.
class InquiriesScreen : public QWidget {
    Q_OBJECT
public:
    using OpenTab = std::function<void(const QString& key)>;
    explicit InquiriesScreen(OpenTab openTab = {}, QWidget* parent = nullptr);

    const std::optional<QString>& filter() const { return filter_; }
    void setFilter(const std::optional<QString>& status);
    const QList<QJsonObject>& inquiries() const { return rows_; }
    bool loading() const { return loading_; }
    bool hasMore() const { return more_; }
    const QString& errorText() const { return error_; }
    QCoro::Task<> load(int page = 1);
    QCoro::Task<> open(QString id);
    QList<QWidget*> rowWidgets() const { return rowWidgets_; }
    QScrollArea* scrollArea() const { return scroll_; }

Q_SIGNALS:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildChrome();
    void fillRows();
    void scopeChanged();
    void scrolled(bool byReader = false);

    OpenTab openTab_;
    std::optional<QString> filter_ = QStringLiteral("new");
    QList<QJsonObject> rows_;
    bool loading_ = true;
    bool more_ = false;
    int page_ = 1;
    QString error_;
    bool wide_ = false;
    bool built_ = false;
    kit::LoadGeneration loads_;
    QVBoxLayout* outer_ = nullptr;
    QWidget* chrome_ = nullptr;
    QWidget* chips_ = nullptr;
    QPointer<QScrollArea> scroll_;
    QVBoxLayout* rowsColumn_ = nullptr;
    QList<QWidget*> rowWidgets_;
    QPointer<QWidget> watchedSplit_;
};

// One inquiry: its facts, requested item, message, phone, outcome and
// history with notes; take in work, resolve with an outcome, mark as spam,
// reopen, and start a sale for its customer at the till.
class InquiryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InquiryScreen(const QString& id, std::function<void(const QString& key)> openTab = {}, QWidget* parent = nullptr);

    const std::optional<QJsonObject>& inquiry() const { return inquiry_; }
    bool busy() const { return busy_; }
    bool inPane() const { return pane_; }
    QCoro::Task<> load();
    QCoro::Task<> setStatus(QString status, std::optional<QString> outcome = std::nullopt);
    QCoro::Task<> resolve();
    QCoro::Task<> addNote();
    QCoro::Task<> deleteNote(QString noteId);
    void newOrder();
    void runAction(const QString& action);

    QPlainTextEdit* noteField() const { return note_; }
    QList<kit::KitButton*> barButtons() const { return barButtons_; }
    QStringList menuEntries() const;
    QList<QToolButton*> deleteButtons() const { return deletes_; }

Q_SIGNALS:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    void rebuild();

    QString id_;
    std::function<void(const QString& key)> openTab_;
    std::optional<QJsonObject> inquiry_;
    QString error_;
    bool busy_ = false;
    bool pane_ = false;
    bool built_ = false;
    bool oneRow_ = false;
    QVBoxLayout* outer_ = nullptr;
    QWidget* content_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QList<kit::KitButton*> barButtons_;
    QList<QToolButton*> deletes_;
    QToolButton* menuButton_ = nullptr;
};

}  // namespace orders
