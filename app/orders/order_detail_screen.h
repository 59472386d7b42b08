#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "kit/load_generation.h"

#include <QSet>

#include <optional>

class QComboBox;
class QMenu;
#include <QScrollArea>
class QToolButton;
class QVBoxLayout;

namespace core {
class Offline;
}

namespace kit {
class KitButton;
class KitSwitch;
}

namespace orders {

// The entries of the detail's actions menu for a status, in order: "edit",
// "confirm", "deliver", "cancel", "restore".
QStringList detailMenu(const QString& status);
// The courier the choice shows: the order's courier when it is among the
// loaded ones, else none (the empty value).
QString shownCourier(const QJsonObject& order, const QList<QJsonObject>& couriers);

// One customer order: its person, delivery, lines, money, courier and
// history, with the moves of its status (confirm, send to delivery, mark
// ready with the payment of what is due, cancel with a reason, restore), the
// courier's choice and the editor. A page with an app bar, or, in a wide
// window given less than 700, the pane variant with a header row.
class OrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderDetailScreen(const QString& orderId, QWidget* parent = nullptr);
    ~OrderDetailScreen() override;

    const QString& orderId() const { return id_; }
    const std::optional<QJsonObject>& order() const { return order_; }
    const QList<QJsonObject>& events() const { return events_; }
    const QList<QJsonObject>& couriers() const { return couriers_; }
    const QString& errorText() const { return error_; }
    bool busy() const { return busy_; }
    bool paneVariant() const { return pane_; }
    // The due amount: the total less the counted payments, at least 0.
    double due() const;

    QCoro::Task<> load();
    QCoro::Task<bool> patch(QJsonObject body, QString okText = {});
    QCoro::Task<> complete();
    QCoro::Task<> cancel();
    QCoro::Task<> restore();
    QCoro::Task<> edit();
    QCoro::Task<> chooseCourier(QString id);
    QCoro::Task<> setCollects(bool on);
    // Runs a menu entry by its value.
    void runMenu(const QString& value);

    // For tests: the controls of the current view.
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    kit::KitButton* markReadyButton() const { return markReady_; }
    kit::KitButton* editButton() const { return editButton_; }
    kit::KitButton* restoreButton() const { return restoreButton_; }
    QComboBox* courierChoice() const { return courierChoice_; }
    kit::KitSwitch* collectsSwitch() const { return collects_; }
    QWidget* actionBar() const { return actionBar_; }
    bool actionsSideBySide() const { return sideBySide_; }

Q_SIGNALS:
    void loaded();
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QWidget* body();
    QWidget* makeActionBar();
    // The composition view of an order line, kept across redraws; none for a
    // line without one.
    QWidget* recipeFor(const QJsonObject& item, int index);
    QToolButton* makeMenuButton();
    QCoro::Task<std::optional<QString>> askNote(QString title, QString label, QString confirm);
    void run(std::function<QCoro::Task<>()> step);
    // The queued writes of this order (its creation, its changes under
    // either id) and the path it is read under now.
    QSet<QString> writesWaiting() const;
    QString readPath() const;
    // The queue sent or refused a write of the order, or gave it the
    // server's id: it is read again.
    void queueChanged();
    // Reads the order again after the queue sent or renamed it, and tells
    // the list and board, which hold the same order.
    QCoro::Task<> reloadForTheQueue();

    QString id_;
    QPointer<core::Offline> queue_;
    QSet<QString> waiting_;
    QString readPath_;
    kit::LoadGeneration loads_;
    std::optional<QJsonObject> order_;
    QList<QJsonObject> events_;
    QList<QJsonObject> couriers_;
    QString error_;
    bool busy_ = false;
    bool pane_ = false;
    bool sideBySide_ = false;
    bool built_ = false;
    QVBoxLayout* outer_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QScrollArea> scroll_;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    kit::KitButton* markReady_ = nullptr;
    kit::KitButton* editButton_ = nullptr;
    kit::KitButton* restoreButton_ = nullptr;
    QComboBox* courierChoice_ = nullptr;
    kit::KitSwitch* collects_ = nullptr;
    QWidget* actionBar_ = nullptr;
    // Children that hold their own state (a running assembly, an expanded
    // composition): built once and moved into each new view.
    QPointer<QWidget> generated_;
    bool generatedAsked_ = false;
    QHash<QString, QPointer<QWidget>> recipes_;
    QHash<QString, QPointer<QWidget>> shownRecipes_;
};

}  // namespace orders
