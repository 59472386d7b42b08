#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;
class QNetworkReply;

namespace kit {

// The network access used for images: separate from the API client, so that
// image requests never carry its headers or its token.
QNetworkAccessManager* imageNetwork();

// A picture loaded straight from its address, cropped to cover the widget and
// clipped to rounded corners of `radius` (0: square). Until the picture is
// there, and when it cannot be loaded (no answer, an error status, data that
// is no image), the fallback is painted instead.
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };

    explicit ImageView(qreal radius = 0, QWidget* parent = nullptr);
    ~ImageView() override;

    // Loads the picture at `address`; an empty address loads nothing.
    void setSource(const QString& address);
    QString source() const { return source_; }
    State state() const { return state_; }
    QImage image() const { return image_; }
    qreal radius() const { return radius_; }

    QSize sizeHint() const override { return {64, 64}; }

Q_SIGNALS:
    void stateChanged(kit::ImageView::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints what stands in for the picture; the painter is clipped already.
    virtual void paintFallback(QPainter& painter, const QRectF& box);

private:
    QCoro::Task<> load(QUrl url);
    void setState(State state);
    void cancel();

    qreal radius_;
    QString source_;
    State state_ = State::Empty;
    QImage image_;
    QPixmap scaled_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace kit
