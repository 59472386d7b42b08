#include "kit/image_view.h"

#include "core/store_worker.h"
#include "kestrova_build_config.h"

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

bool imageAddressAllowed(const QUrl& url, bool release)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    // Plain http only in a development build, and only from this machine
    // (the fake and development servers), as for the API itself.
    return !release && scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

bool imageAddressAllowed(const QUrl& url) { return imageAddressAllowed(url, KESTROVA_RELEASE); }

QNetworkReply* requestImage(const QUrl& url, qint64 limit)
{
    if (!imageAddressAllowed(url)) return nullptr;
    QNetworkRequest request(url);
    request.setTransferTimeout(kImageTimeoutMs);
    // A redirect is followed only to an address the same rule allows.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = imageNetwork()->get(request);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (imageAddressAllowed(reply->url().resolved(target))) emit reply->redirectAllowed();
        else reply->abort();
    });
    // Abandoned as soon as it is known to be too long: by its announced
    // length, or by what has come (it waits in the reply until it ends).
    const auto tooLong = [reply, limit](qint64 bytes) {
        if (bytes > limit && reply->isRunning()) reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLong] {
        tooLong(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, tooLong] { tooLong(reply->bytesAvailable()); });
    return reply;
}

QCoro::Task<QImage> imageOf(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) co_return QImage();
    auto decode = [bytes = reply->readAll()]() mutable {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        return reader.read();
    };
    auto decoding = core::onWorker(std::move(decode));
    co_return co_await std::move(decoding);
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
    ++loadSerial_;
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
    if (!imageAddressAllowed(url)) {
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
    const quint64 serial = loadSerial_;
    QNetworkReply* reply = requestImage(url);
    if (!reply) {
        setState(State::Failed);
        update();
        co_return;
    }
    reply_ = reply;

    co_await reply;

    reply->deleteLater();
    if (!self || self->loadSerial_ != serial) co_return;  // the view is gone or loads another address
    reply_ = nullptr;
    // Decoded on a worker: a large picture held the window for a moment.
    auto decoding = imageOf(reply);
    const QImage image = co_await std::move(decoding);
    if (!self || self->loadSerial_ != serial) co_return;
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
