#pragma once

#include "bouquets/bouquet_ops.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace bouquets {

// One ready bouquet: a phone page, or from a window 1000 wide a desktop page
// with its materials, composition, cost and margin and a stepper for more
// copies. Closes with true once something changed (or it was taken apart or
// written off), else with false.
class BouquetScreen : public QWidget {
    Q_OBJECT

public:
    explicit BouquetScreen(QJsonObject record, QWidget* parent = nullptr);

    BouquetOps* ops() const { return ops_; }
    bool isDesktop() const { return desktop_; }
    std::function<void(bool)> close;

    // The actions, for tests.
    void rename();
    void changePrice();
    void restock();
    void assembleCopies();
    void disassemble();
    void writeOff();
    void back();

    // The one-field dialog: the trimmed answer, none when cancelled or empty.
    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString title, QString label,
                                                   std::optional<QString> initial, bool number);
    // The yes/no question.
    static QCoro::Task<bool> confirm(QWidget* context, QString title);
    // Tests answer the dialogs here instead.
    std::function<std::optional<QString>(const QString& title)> answer;
    std::function<bool(const QString& title)> agree;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    QWidget* buildPhone();
    QWidget* buildDesktop();
    void finish(QCoro::Task<BouquetOps::Outcome> task);
    QCoro::Task<std::optional<QString>> askText(QString title, QString label, std::optional<QString> initial, bool number);
    QCoro::Task<bool> askYes(QString title);

    BouquetOps* ops_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    bool desktop_ = false;
    bool built_ = false;
};

}  // namespace bouquets
