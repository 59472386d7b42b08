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

// The longest picture taken: a longer one is abandoned.
inline constexpr qint64 kMaxImageBytes = 10 * 1024 * 1024;

// Whether a picture may be loaded from the address: https; a development
// build (`release` false) takes plain http too.
bool imageAddressAllowed(const QUrl& url, bool release);
bool imageAddressAllowed(const QUrl& url);

// Starts loading a picture through imageNetwork(): none when the address is
// not allowed. Once its announced length or what arrived passes `limit` the
// request is aborted (it ends with an error).
QNetworkReply* requestImage(const QUrl& url, qint64 limit = kMaxImageBytes);

// The picture of a finished reply (none after an error, a status other than
// 2xx or data that is no image), decoded on a worker thread.
QCoro::Task<QImage> imageOf(QNetworkReply* reply);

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
    quint64 loadSerial_ = 0;  // grows when a load is given up
};

}  // namespace kit
