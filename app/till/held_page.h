#pragma once

#include "till/cart.h"
#include "till/held_dialog.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kit {
class KitButton;
class TextLine;
class ToolbarSearch;
}  // namespace kit

namespace till {

// One card of the held receipts grid: title (with the upload state of a
// local entry), customer, lines, total and time. A click selects it, a
// double click resumes it.
class HeldCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 440;
    static constexpr int kHeight = 215;

    HeldCard(const QJsonObject& entry, const QString& title, QWidget* parent = nullptr);
    const QJsonObject& entry() const { return entry_; }
    QString title() const;
    bool selected() const { return selected_; }
    void setSelected(bool selected);

Q_SIGNALS:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QJsonObject entry_;
    kit::TextLine* title_;
    bool selected_ = false;
};

// The cards in rows: as many columns as fit with each at most 440 wide, 16
// apart both ways.
class HeldCardGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGap = 16;
    explicit HeldCardGrid(QWidget* parent = nullptr);
    void setCards(const QList<HeldCard*>& cards);
    const QList<HeldCard*>& cards() const { return cards_; }
    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<HeldCard*> cards_;
};

// The desktop page of held sales: search, the grid of cards and, beside
// it, the selected held sale as a draft that can be edited (quantities,
// removed lines, added items) before it is resumed into the till's cart, or
// deleted. Drafts live while the page is open.
class HeldReceiptsPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSideWidth = 420;

    HeldReceiptsPage(Cart& cart, HeldEnv env, QWidget* toastContext, QWidget* parent = nullptr);

    kit::ToolbarSearch* searchField() const { return search_; }
    const QList<HeldCard*>& cards() const;
    QLabel* emptyLabel() const { return empty_; }
    QWidget* sidePanel() const { return side_; }
    // The held sale shown beside the cards, none when there is none.
    std::optional<QJsonObject> selected() const;
    // The draft of a held sale, made on first use.
    Cart* draft(const QJsonObject& entry);
    kit::KitButton* continueButton() const { return continue_; }
    kit::KitButton* deleteButton() const { return delete_; }
    kit::KitButton* addItemButton() const { return addItem_; }

    void setSearch(const QString& text);
    void select(const QString& id);
    QCoro::Task<> resume(QJsonObject entry);
    QCoro::Task<> remove(QJsonObject entry, QString title);
    QCoro::Task<> addItem(QString id);

Q_SIGNALS:
    void settled();  // a resume or deletion ended (tests)

private:
    void rebuild();
    void rebuildSide();
    QWidget* buildSide(const QJsonObject& entry, const QString& title, Cart& draft);

    Cart& cart_;
    HeldEnv env_;
    QPointer<QWidget> toastContext_;
    QString search_text_;
    std::optional<QString> selectedId_;
    QHash<QString, Cart*> drafts_;
    QList<QJsonObject> all_;
    bool busy_ = false;

    kit::ToolbarSearch* search_;
    QScrollArea* scroll_;
    HeldCardGrid* grid_;
    QLabel* empty_;
    QVBoxLayout* sideColumn_;
    QWidget* side_ = nullptr;
    kit::KitButton* continue_ = nullptr;
    kit::KitButton* delete_ = nullptr;
    kit::KitButton* addItem_ = nullptr;
};

}  // namespace till
