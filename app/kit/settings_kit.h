#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLayout>
#include <QList>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kit {

class KitChip;
class Panel;

// A titled white card of a settings page: the title row (with `trailing` at
// its end, shown only with a title), the subtitle, a gap of 16 when either was
// shown, then the children stretched to the card's width.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    SettingsCard(const std::optional<QString>& title, const std::optional<QString>& subtitle, QWidget* trailing,
                 const QList<QWidget*>& children, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // The widget that holds the children, in order.
    QWidget* body() const { return body_; }

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* body_ = nullptr;
};

// Lays the cards of a settings page out by its own width: from 900 (and with
// right-hand cards) two independently scrolling columns, the right one
// `rightWidth` wide, 12 apart; otherwise one scrolling column of the left
// cards followed by the right ones.
class SettingsColumns : public QWidget {
    Q_OBJECT
public:
    SettingsColumns(const QList<QWidget*>& left, const QList<QWidget*>& right, int rightWidth, QMargins insets = {},
                    QWidget* parent = nullptr);
    bool isTwoColumns() const { return twoColumns_; }
    // The scroll areas in use: one, or the left and the right column.
    QList<QScrollArea*> scrollAreas() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool twoColumns);
    QScrollArea* makeColumn(QWidget* holder, const QList<QWidget*>& cards, QMargins margins);

    QList<QWidget*> left_;
    QList<QWidget*> right_;
    int rightWidth_;
    QMargins insets_;
    bool twoColumns_ = false;
    bool arranged_ = false;
    QWidget* current_ = nullptr;
};

// A horizontally scrolling strip of tabs, 8 apart; tapping any tab calls
// `onSelect` with its index.
class SettingsTabs : public QWidget {
    Q_OBJECT
public:
    SettingsTabs(const QStringList& labels, int selected, std::function<void(int)> onSelect, QWidget* parent = nullptr);
    KitChip* tab(int i) const;
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<KitChip*> tabs_;
    QScrollArea* scroll_;
};

// A labelled row of a settings form: from a width of 560 the label column
// (220 wide, the hint under the label) beside the field, else stacked above it.
class FormRow : public QWidget {
    Q_OBJECT
public:
    FormRow(const QString& label, const std::optional<QString>& hint, QWidget* child, QWidget* parent = nullptr);
    bool isSideBySide() const;
    QWidget* labelColumn() const { return labelColumn_; }
    QWidget* field() const { return child_; }

private:
    QWidget* labelColumn_;
    QWidget* child_;
};

// The switch of a settings row (the toolkit has none): a rounded track with a
// sliding thumb, accent when on.
class KitSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit KitSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A square 44 wide with a light grey fill holding an icon at size 22.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(char32_t icon, const QColor& color, QWidget* parent = nullptr);
    char32_t icon() const { return icon_; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t icon_;
    QColor color_;
};

// A settings row with a switch at its end: optional leading tile, the title
// (grey when the row cannot be changed) with an optional hint under it.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& title, const std::optional<QString>& hint, bool value,
              std::function<void(bool)> onChanged = {}, IconTile* leading = nullptr, QWidget* parent = nullptr);
    KitSwitch* toggle() const { return switch_; }
    void setValue(bool value);
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_;
    KitSwitch* switch_;
};

// A progress spinner: an arc of `stroke` width turning in a `size` square.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(const QColor& color = Qt::white, int size = 20, qreal stroke = 2, QWidget* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    qreal stroke_;
    int angle_ = 0;
    QTimer* timer_;
};

// The label of a button that turns into a white spinner while `busy`.
QWidget* busyLabel(bool busy, const QString& label);

}  // namespace kit
