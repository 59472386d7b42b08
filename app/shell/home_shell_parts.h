#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

class QLayout;

#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

namespace kit {
class TextLine;
}

namespace shell {

// A page's bar: an optional leading button, the title on one line cut with
// an ellipsis, and actions at the end. Pages of their own put it on top (with
// a back button when their route has one below it); the narrow home shell
// uses it with the menu button.
class ShellAppBar : public QWidget {
    Q_OBJECT
public:
    explicit ShellAppBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // The leading button; none removes it.
    QToolButton* setLeading(char32_t icon, const QString& tooltip, std::function<void()> onTap);
    // A back arrow that closes the page's route, shown only when that route
    // has a route below it.
    void setAutoBack(bool on);
    void addAction(QWidget* action);
    QToolButton* leadingButton() const { return leading_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateBack();
    void keepTitle();

    QHBoxLayout* row_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    kit::TextLine* title_ = nullptr;
    QToolButton* leading_ = nullptr;
    bool autoBack_ = false;
};

// A tappable row of one line of text, cut with an ellipsis, with an optional
// icon at its end; hovering fills it with rounded corners.
class TextRowButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QFont font;
        QColor text;
        QColor hover;
        int height = 48;
        std::optional<char32_t> endIcon;
        QColor endIconColor;
    };
    TextRowButton(const QString& text, const Look& look, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, look_.height}; }
    QSize minimumSizeHint() const override { return {40, look_.height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

// Takes a widget off the screen at once and deletes it after the current
// event (a signal of its own may still be running). It stays with its parent
// until then: taking a widget with many children out of its window restyles
// every one of them and costs more than building it. The object names in it
// are cleared, so a lookup by name finds the part that replaces it.
void discardWidget(QWidget* widget);
// Puts `next` in the place `old` holds in `layout` and discards `old`.
void replaceWidget(QLayout* layout, QWidget* old, QWidget* next);

// A page that names a screen: the screen's icon and translated title in the
// middle of the page; `withBar` adds a bar with the title and a back arrow.
QWidget* namedPlaceholderPage(char32_t icon, const QString& title, bool withBar);

}  // namespace shell
