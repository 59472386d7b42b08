#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>


namespace kit {

// A kit button: filled (accent with a white label), danger (the same in the
// error red, for what cannot be undone) or outlined (accent label and a
// 1-wide accent border), optional icon before the label, the label on
// one line cut with an ellipsis. Pressing it runs its action; without an
// action it is shown disabled.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Filled, Outlined, Danger };

    KitButton(Kind kind, const QString& label, std::function<void()> onPressed = {},
              std::optional<char32_t> icon = std::nullopt, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    std::optional<char32_t> icon() const { return icon_; }
    void setMinHeight(int px);
    void setPaddingX(int px);
    void setIconSize(int px);
    // Replaces the action; an absent action disables the button.
    void setAction(std::function<void()> onPressed);
    // The label as shown in the current width.
    QString shownText() const;
    // Colours of the current look, for tests.
    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    std::optional<char32_t> icon_;
    std::function<void()> action_;
    int minHeight_ = 52;
    int padX_ = 16;
    int iconSize_ = 18;
};

// The main action of a list screen: a filled button at least 44 high with the
// icon (the plus sign by default) at size 18 before the label.
KitButton* toolbarPrimary(const QString& label, std::function<void()> onPressed,
                          std::optional<char32_t> icon = std::nullopt);

// A secondary toolbar action: an outlined button at least 44 high, with the
// icon at size 18 before the label only when one is given.
KitButton* toolbarOutlined(const QString& label, std::function<void()> onPressed,
                           std::optional<char32_t> icon = std::nullopt);


}  // namespace kit
