#include "kit/image_view.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>

#include <QCoro/QCoroNetworkReply>

namespace kit {

namespace {
constexpr int kImageTimeoutMs = 30000;
}

QNetworkAccessManager* imageNetwork()
{
    static QPointer<QNetworkAccessManager> network;
    if (!network) {
        auto* app = QCoreApplication::instance();
        network = new QNetworkAccessManager(app);
        // Let it go before the application object tears down its children:
        // deleted from there, its network thread can crash the exit.
        if (app) qAddPostRoutine([] { delete network.data(); });
    }
    return network;
}

ImageView::ImageView(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

ImageView::~ImageView() { cancel(); }

void ImageView::cancel()
{
    // Forget the request before aborting it: the abort finishes it at once and
    // the waiting load must see that it no longer belongs to this view.
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    if (reply) reply->abort();
}

void ImageView::setSource(const QString& address)
{
    if (address == source_ && state_ != State::Failed) return;
    cancel();
    source_ = address;
    image_ = QImage();
    scaled_ = QPixmap();
    if (address.trimmed().isEmpty()) {
        setState(State::Empty);
        update();
        return;
    }
    const QUrl url(address);
    if (!url.isValid() || url.isRelative()) {
        setState(State::Failed);
        update();
        return;
    }
    setState(State::Loading);
    update();
    load(url);
}

QCoro::Task<> ImageView::load(QUrl url)
{
    QPointer<ImageView> self(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(kImageTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = imageNetwork()->get(request);
    reply_ = reply;

    co_await reply;

    reply->deleteLater();
    if (!self || self->reply_ != reply) co_return;  // the view is gone or loads another address
    reply_ = nullptr;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        QByteArray bytes = reply->readAll();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        image = reader.read();
    }
    if (image.isNull()) {
        setState(State::Failed);
    } else {
        image_ = image;
        setState(State::Loaded);
    }
    update();
}

void ImageView::setState(State state)
{
    if (state == state_) return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void ImageView::paintFallback(QPainter&, const QRectF&) {}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (radius_ > 0) {
        QPainterPath shape;
        shape.addRoundedRect(box, radius_, radius_);
        p.setClipPath(shape);
    }
    if (state_ != State::Loaded || image_.isNull()) {
        paintFallback(p, box);
        return;
    }
    // Cover: scale to fill the box and crop the overflow, centred.
    const qreal dpr = devicePixelRatioF();
    const QSize target = (size() * dpr);
    if (scaled_.isNull() || scaled_.size() != target) {
        const QImage cover = image_.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop((cover.width() - target.width()) / 2, (cover.height() - target.height()) / 2, target.width(),
                         target.height());
        scaled_ = QPixmap::fromImage(cover.copy(crop));
        scaled_.setDevicePixelRatio(dpr);
    }
    p.drawPixmap(QPointF(0, 0), scaled_);
}

}  // namespace kit
