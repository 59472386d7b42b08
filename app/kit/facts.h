#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace kit {

class TextLine;

// A label and a value of a detail card: the label takes a third of the width
// after a 12 gap, the value at most the other two thirds right after it, its
// lines aligned at their end; both may wrap.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(const QString& label, const QString& value, bool bold = false, std::optional<QColor> color = std::nullopt,
            QWidget* parent = nullptr);
    // Where label and value are painted in the current width.
    QRect labelRect() const;
    QRect valueRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry {
        QRect label;
        QRect value;
        int height;
    };
    Geometry geometryFor(int width) const;

    QString label_;
    QString value_;
    bool bold_;
    QColor valueColor_;
};

// A label and a value of a totals card: the label takes the free width (cut
// with an ellipsis), the value sits at the end at its natural width.
class FactRow : public QWidget {
    Q_OBJECT
public:
    FactRow(const QString& label, const QString& value, bool bold = false, std::optional<QColor> color = std::nullopt,
            QWidget* parent = nullptr);
    TextLine* label() const { return label_; }
    TextLine* value() const { return value_; }

private:
    TextLine* label_;
    TextLine* value_;
};

// A label in a column of `labelWidth` and the value beside it, on one
// baseline; a `strong` value is a large emphasised amount.
class FieldFact : public QWidget {
    Q_OBJECT
public:
    FieldFact(const QString& label, const QString& value, bool strong = false, int labelWidth = 140,
              QWidget* parent = nullptr);
    // The baselines of the label's and the value's first lines.
    int labelBaseline() const;
    int valueBaseline() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int top() const;
    QString label_;
    QString value_;
    bool strong_;
    int labelWidth_;
};

// A key figure: the label on one line, 4 below it the value in the figure
// style, scaled down as a whole to fit the width.
class Figure : public QWidget {
    Q_OBJECT
public:
    Figure(const QString& label, const QString& value, std::optional<QColor> color = std::nullopt, int size = 24,
           QWidget* parent = nullptr);
    TextLine* label() const { return label_; }
    TextLine* value() const { return value_; }

private:
    TextLine* label_;
    TextLine* value_;
};

}  // namespace kit
