#pragma once

#include "kit/table.h"

#include <QAbstractButton>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The controls the new-order form and the order editor are built from. They
// keep no state of their own: each shows what it is given and reports taps
// and edits through its actions.
namespace orders {

namespace icon {
inline constexpr char32_t user = 0xE19F;
inline constexpr char32_t pin = 0xE111;
inline constexpr char32_t store = 0xE3E4;
inline constexpr char32_t clock = 0xE087;
inline constexpr char32_t calendar = 0xE063;
inline constexpr char32_t phone = 0xE133;
inline constexpr char32_t chevron = 0xE06F;
inline constexpr char32_t back = 0xE06E;
inline constexpr char32_t minus = 0xE11C;
inline constexpr char32_t plus = 0xE13D;
inline constexpr char32_t trash = 0xE18E;
inline constexpr char32_t pencil = 0xE1F9;
inline constexpr char32_t list = 0xE106;
inline constexpr char32_t kanban = 0xE170;
inline constexpr char32_t check = 0xE06C;
inline constexpr char32_t send = 0xE152;
inline constexpr char32_t restore = 0xE148;
inline constexpr char32_t menu = 0xE0B7;
inline constexpr char32_t truck = 0xE194;
inline constexpr char32_t done = 0xE226;
inline constexpr char32_t message = 0xE117;
inline constexpr char32_t globe = 0xE0E8;
inline constexpr char32_t card = 0xE117;
inline constexpr char32_t refresh = 0xE145;
}  // namespace icon

// The window width from which the forms and their line rows are wide.
inline constexpr int kFormWideFrom = 900;
// The width from which a FormRow sets its fields side by side.
inline constexpr int kRowSideBySideFrom = 560;

// A titled section on a white bordered card: the title (17, extra bold) with
// an optional action at its end, the content under it.
class FormBlock : public QWidget {
    Q_OBJECT
public:
    FormBlock(const QString& title, QWidget* child, QWidget* action = nullptr, QMargins inset = {16, 16, 16, 16},
              QWidget* parent = nullptr);
};

// Fields side by side from an available width of 560 (16 apart, shares by
// flex), one under the other below it (12 apart).
class FormRow : public QWidget {
    Q_OBJECT
public:
    explicit FormRow(const QList<QWidget*>& children, const QList<int>& flex = {}, QWidget* parent = nullptr);
    bool sideBySide() const { return width() >= kRowSideBySideFrom; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<QRect> place(int width) const;
    static int childHeight(QWidget* child, int width);
    QList<QWidget*> children_;
    QList<int> flex_;
};

// A dense text field: one line (QLineEdit) or a fixed number of lines
// (QPlainTextEdit, multiline keyboard), with an optional icon and hint.
class FormInput : public QWidget {
    Q_OBJECT
public:
    FormInput(const QString& text, std::optional<char32_t> icon = std::nullopt, const QString& hint = {}, int lines = 1,
              std::optional<Qt::InputMethodHints> keyboard = std::nullopt, std::function<void(const QString&)> onChanged = {},
              QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* textEdit() const { return area_; }
    Qt::InputMethodHints keyboard() const;

private:
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* area_ = nullptr;
};

// A field-shaped button 46 high: icon, label (grey while a placeholder) and
// a small chevron at its end.
class FormButton : public QAbstractButton {
    Q_OBJECT
public:
    FormButton(const QString& label, std::function<void()> onTap, char32_t icon, bool placeholder, QWidget* parent = nullptr);
    bool isPlaceholder() const { return placeholder_; }
    QColor labelColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t icon_;
    bool placeholder_;
};

// A label (14, semi-bold) above its field, 6 apart.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const QString& label, QWidget* child, QWidget* parent = nullptr);
    QWidget* field() const { return child_; }

private:
    QWidget* child_;
};

// Pickup or delivery: two equal segments in one bordered box, the chosen one
// filled. A tap reports its segment's value, also when already chosen.
class PickupDeliveryToggle : public QWidget {
    Q_OBJECT
public:
    PickupDeliveryToggle(bool delivery, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    bool delivery() const { return delivery_; }
    QRect segmentRect(bool delivery) const;
    // How a segment's label is drawn in `width`: after its icon while both
    // fit, else alone, in a smaller size when needed, cut only at the last.
    struct Look {
        bool icon = true;
        int px = 14;
        QString text;
    };
    static Look look(const QString& label, int width);
    Look segmentLook(bool delivery) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool delivery_;
    std::function<void(bool)> onChanged_;
};

// One editable order line: a table row over heads() in a window of at least
// 900, else a compact row with a rule under it; which one follows the
// window's width, not the space given to the row.
class OrderLineRow : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QString title;
        QString imageUrl;
        double unitPrice = 0;
        double quantity = 1;
        std::function<void()> minus;  // none: the minus button is disabled
        std::function<void()> plus;
        std::function<void()> remove;
        QWidget* priceControl = nullptr;
    };
    explicit OrderLineRow(Line data, QWidget* parent = nullptr);
    ~OrderLineRow() override;

    static QList<kit::Col> heads();
    bool isWide() const { return wide_; }
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QToolButton* deleteButton() const { return delete_; }
    QLabel* quantityLabel() const { return qty_; }
    QString amountText() const;
    // A new unit price typed into the price control: the amount follows.
    void setUnitPrice(double price);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(bool wide);
    QWidget* quantityEditor();
    Line data_;
    bool wide_ = false;
    bool built_ = false;
    QWidget* content_ = nullptr;
    QPointer<QWidget> watched_;
    QToolButton* minus_ = nullptr;
    QToolButton* plus_ = nullptr;
    QToolButton* delete_ = nullptr;
    QLabel* qty_ = nullptr;
    QLabel* amount_ = nullptr;
};

// The inputs a form keeps across its rebuilds, by name: what was typed stays
// while the widgets around them are drawn anew.
class FormInputs {
public:
    explicit FormInputs(QWidget* form) : form_(form) {}
    // Takes the input in, hidden until a rebuild shows it.
    FormInput* keep(const QString& name, FormInput* input);
    FormInput* get(const QString& name) const { return inputs_.value(name); }
    // The input, shown, under its caption.
    LabeledField* labelled(const QString& caption, const QString& name) const;
    // Puts every input back on the form, hidden, before a rebuild discards
    // the widgets holding them.
    void park() const;

private:
    QWidget* form_;
    QHash<QString, FormInput*> inputs_;
};

// Paints the form's background in the page colour.
void fillWithPage(QWidget* form);
// The back arrow at the start of a wide form's head.
QToolButton* formBackButton(QWidget* form, std::function<void()> onTap);
// The courier choice: "no_courier" first, then the couriers; reports the
// picked id (none for "no_courier").
QComboBox* courierPicker(const QList<QJsonObject>& couriers, const std::optional<QString>& current,
                         std::function<void(std::optional<QString>)> onPick);
// The foot of a form's lines: the count of items, an optional caption and
// the total.
QLabel* addItemsFoot(QVBoxLayout* column, double count, const QString& caption, int captionWeight, double total,
                     const QString& totalName);
// Scrolls back to where the reader was once the rebuilt page has its height.
void restoreScroll(QWidget* form, QScrollArea* scroll, int y);

}  // namespace orders
