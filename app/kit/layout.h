#pragma once

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QLayout;
class QScrollArea;

namespace kit {

class KitButton;
class TextLine;

// The wide desktop layout applies when the window of `widget` is 1000 or more
// logical pixels wide.
bool isPc(const QWidget* widget);
bool isPcWidth(int width);

// Empties a layout that is filled again: its widgets are hidden and deleted
// later (a click handler may still be running in one of them), nested layouts
// are emptied and deleted. A null layout is left alone.
void clearLayout(QLayout* layout);

// Calls `onResize` each time `watched` changes size, while `owner` lives.
void watchResize(QWidget* watched, QObject* owner, std::function<void()> onResize);

// Keeps `group` at the end of `row`, after `lead`, while both fit on the
// line that `host` gives; otherwise at the end of a line of its own under
// `row` in `column`. Texts stay whole rather than squeezed: a group that
// wraps its items (a flow) wraps them there when even that line is short.
void endOnLineOrBelow(QWidget* host, QHBoxLayout* row, QWidget* lead, QWidget* group, QVBoxLayout* column);

// Holds one view filling it, less the margins (mirrored right to left). The
// view's own changes of size lay out the view alone, not every view around
// it up to the window (as a layout would): for a part that changes often, at
// a size its place gives it. Its sizes are the view's as they were when it
// was placed.
class SealedBox : public QWidget {
    Q_OBJECT
public:
    explicit SealedBox(QWidget* child, QMargins margins = {}, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_;
    QMargins margins_;
    QSize hint_;
    QSize minimum_;
};

// A white card with a 1-wide line border and corner radius 12; the content is
// clipped to the rounded shape. `padding` lies inside the border, `margin`
// outside it.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* child = nullptr, QMargins padding = {}, QMargins margin = {}, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // The area inside the border (and outside the padding).
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_;
    QWidget* clip_;
    QMargins margin_;
};

// The body of a card beside a desktop list: the children scroll, the footer
// (as a rule a CardActions) stays visible below them.
class SideCard : public Panel {
    Q_OBJECT
public:
    explicit SideCard(const QList<QWidget*>& children, QWidget* footer = nullptr, QWidget* parent = nullptr);
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* footer() const { return footer_; }

private:
    SideCard(QWidget* body, const QList<QWidget*>& children, QWidget* footer, QWidget* parent);
    QScrollArea* scroll_ = nullptr;
    QWidget* footer_ = nullptr;
};

// The two-column desktop body: the main content, and the side card at a
// fixed width of 380 after a 16 gap; 16 of space on all sides.
class PcSplit : public QWidget {
    Q_OBJECT
public:
    explicit PcSplit(QWidget* main, SideCard* side = nullptr, QWidget* parent = nullptr);
};

// A card title on one line across the width: size 17, weight 700.
class CardTitle : public QWidget {
    Q_OBJECT
public:
    explicit CardTitle(const QString& title, QWidget* parent = nullptr);
    TextLine* label() const { return label_; }

private:
    TextLine* label_;
};

// The action buttons at the foot of a side card: an optional outlined
// secondary button (2 parts of the width), a 12 gap and the filled primary
// button (3 parts); without the secondary the primary takes the full width.
class CardActions : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> onPressed;  // absent: the button is disabled
    };
    CardActions(const Action& primary, std::optional<Action> secondary = std::nullopt, QWidget* parent = nullptr);
    KitButton* primaryButton() const { return primary_; }
    KitButton* secondaryButton() const { return secondary_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QBoxLayout* row_ = nullptr;
    KitButton* primary_;
    KitButton* secondary_ = nullptr;
};

}  // namespace kit
