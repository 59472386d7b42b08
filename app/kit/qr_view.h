#pragma once

#include <QString>
#include <QWidget>

namespace kit {

// A QR code of a text: black square modules on a transparent background
// with a quiet margin, error correction level L, the smallest version that
// holds the text.
class QrView : public QWidget {
    Q_OBJECT
public:
    QrView(const QString& text, int size = 140, int margin = 10, QWidget* parent = nullptr);
    QString text() const { return text_; }
    // Modules per side (0 when the text could not be encoded).
    int modules() const { return int(modules_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int margin_;
    QList<QList<bool>> modules_;
};

}  // namespace kit
