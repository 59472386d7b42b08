#pragma once

#include <QString>
#include <QWidget>

namespace kit {

// The first user-perceived character (grapheme cluster) of `text`; empty for
// an empty text.
QString firstGrapheme(const QString& text);

// The initials of a person's name: the first characters of its first two
// words, upper-cased; "?" when the name has no words.
QString initialsOf(const QString& name);

// A round avatar of diameter `size` with the initials in accent on the
// selection fill.
class Initials : public QWidget {
    Q_OBJECT
public:
    explicit Initials(const QString& name, int size, QWidget* parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int size_;
};

}  // namespace kit
