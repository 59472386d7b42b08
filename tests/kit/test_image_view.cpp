// Images loaded straight from their addresses: the picture when it loads, the
// fallback when it does not, never the API's token, and no harm when the view
// goes away while its request is open.
#include "test_registry.h"
#include "shell_fixture.h"
#include "core/api_client.h"
#include "kit/image_view.h"
#include "kit/product_thumb.h"
#include "kit/receipt_preview.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

#include "fake_api_server.h"

using namespace kit;
using testsupport::FakeApiServer;
using testsupport::FakeReply;

namespace {

// Encodes a plain one-coloured picture in memory, so that a single pixel is enough to tell which
// picture was loaded.
QByteArray pngBytes(const QColor& color, QSize size = {40, 30})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Waits with qWait and not a plain sleep, because replies arrive only while the event loop runs.
// Returns false if the state is not reached in time.
bool waitForState(ImageView& view, ImageView::State state, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (view.state() != state && timer.elapsed() < ms) QTest::qWait(10);
    return view.state() == state;
}

}  // namespace

// All tests share one local server and the one Api instance. Each sets up its own routes, creates
// a view and waits for the state it should end in.
class ImageViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The server must be running before its address is read. The token is set so that the tests
    // can prove that it is not sent with pictures.
    void initTestCase()
    {
        shelltest::setUpTheme();
        QVERIFY(server_.start());
        core::Api::instance().setBaseUrl(server_.baseUrl());
        core::Api::instance().setToken(QStringLiteral("secret-token"));
    }
    // Runs before every test and data row, so request counts start from zero and no route is left
    // over from an earlier one.
    void init() { server_.clearLog(); server_.clearRoutes(); }

    void loadsThePictureWithoutTheApiToken()
    {
        server_.on("GET", "/img/rose.png", FakeReply::text(pngBytes(Qt::red), 200, "image/png"));
        ProductThumb thumb(QStringLiteral("/img/rose.png"), QStringLiteral("Rose"), 8);
        thumb.resize(64, 64);
        // The relative address given above must have been completed with the server's origin.
        QCOMPARE(thumb.source(), server_.origin() + QStringLiteral("/img/rose.png"));
        QVERIFY(waitForState(thumb, ImageView::State::Loaded));
        // The picture keeps its own 40 x 30 size; fitting it into the 64 x 64 box is left to the
        // painting.
        QCOMPARE(thumb.image().size(), QSize(40, 30));

        // One request and no second try; it also makes first() below valid.
        QCOMPARE(server_.requests().size(), 1);
        const auto request = server_.requests().first();
        // First the usual header, then the token's text in all the others, so that it cannot slip
        // through under a different name.
        QVERIFY(request.header("authorization").isEmpty());
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            QVERIFY2(!it.value().contains("secret-token"), it.key().constData());
        QVERIFY(request.header("idempotency-key").isEmpty());

        // The picture covers the box: the centre is the image's colour.
        const QImage shot = thumb.grab().toImage();
        QCOMPARE(QColor(shot.pixel(32, 32)), QColor(Qt::red));
    }

    void asksForTheThumbnail()
    {
        // Only the thumbnail has a route, so asking for image.webp itself would not load. The
        // bytes are PNG although the type says webp, so loading must not depend on the declared
        // type.
        server_.on("GET", "/p/7/thumb.webp", FakeReply::text(pngBytes(Qt::blue), 200, "image/webp"));
        ProductThumb thumb(QStringLiteral("/p/7/image.webp"), QStringLiteral("Tulip"));
        QVERIFY(waitForState(thumb, ImageView::State::Loaded));
        QCOMPARE(server_.requests().first().path, QStringLiteral("/p/7/thumb.webp"));
    }

    void failedLoadsShowTheLetterTile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("404") << "404";
        QTest::newRow("server error") << "500";
        QTest::newRow("not an image") << "json";
        QTest::newRow("connection dropped") << "close";
    }
    // Every kind of failure must end the same way: in the Failed state, with the tile painted in
    // place of the picture.
    void failedLoadsShowTheLetterTile()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("404")) server_.on("GET", "/img/x.png", FakeReply::error(404, QStringLiteral("not found")));
        if (kind == QLatin1String("500")) server_.on("GET", "/img/x.png", FakeReply::error(500, QStringLiteral("boom")));
        if (kind == QLatin1String("json")) server_.on("GET", "/img/x.png", FakeReply::json(QJsonObject{{"ok", true}}));
        if (kind == QLatin1String("close")) server_.on("GET", "/img/x.png", FakeReply::close());
        ProductThumb thumb(QStringLiteral("/img/x.png"), QStringLiteral("AB"), 0);
        thumb.resize(64, 64);
        QVERIFY(waitForState(thumb, ImageView::State::Failed));
        const QImage shot = thumb.grab().toImage();
        // A point near the corner, away from the letter in the middle, so only the tile's
        // background is measured.
        QCOMPARE(QColor(shot.pixel(2, 2)).rgba(), QRgb(0xFFE6F6F8));  // index 5 of the name AB
        // Square corners with radius 0: the very corner is painted too.
        QCOMPARE(QColor(shot.pixel(0, 0)).rgba(), QRgb(0xFFE6F6F8));
    }

    void roundedCornersAreClipped()
    {
        // With no address the tile is painted without any request. A radius of 12 must leave the
        // corner pixel transparent, while the middle of the top edge is still filled.
        ProductThumb thumb(QString(), QStringLiteral("AB"), 12);
        thumb.resize(64, 64);
        const QImage shot = thumb.grab().toImage();
        QCOMPARE(qAlpha(shot.pixel(0, 0)), 0);
        QCOMPARE(QColor(shot.pixel(32, 2)).rgba(), QRgb(0xFFE6F6F8));
    }

    void emptyAddressLoadsNothing()
    {
        ProductThumb thumb(QString(), QStringLiteral("Rose"));
        // Gives a mistaken request time to reach the server before the count is checked.
        QTest::qWait(50);
        QCOMPARE(thumb.state(), ImageView::State::Empty);
        QCOMPARE(server_.requests().size(), 0);
    }

    void destroyingTheViewMidRequestIsHarmless()
    {
        server_.on("GET", "/img/slow.png", FakeReply::never());
        auto* thumb = new ProductThumb(QStringLiteral("/img/slow.png"), QStringLiteral("Slow"));
        // Deleting only after the server has seen the request makes sure that it is really open at
        // that moment.
        QVERIFY(server_.waitForRequests(1));
        QCOMPARE(thumb->state(), ImageView::State::Loading);
        delete thumb;
        QTest::qWait(50);  // any late completion must not touch the view

        // A reply that arrives after the view is gone is dropped as well.
        server_.on("GET", "/img/late.png", FakeReply::text(pngBytes(Qt::green), 200, "image/png").after(100));
        auto* late = new ProductThumb(QStringLiteral("/img/late.png"), QStringLiteral("Late"));
        // The log is not cleared within a test, so the first request still counts and this one is
        // the second.
        QVERIFY(server_.waitForRequests(2));
        delete late;
        // Longer than the reply's delay of 100 ms, so the reply falls due while the test is still
        // watching.
        QTest::qWait(250);
    }

    void aNewAddressReplacesTheOpenRequest()
    {
        // The old picture is held back for 200 ms and the new one comes at once, so the old reply
        // would be the last to arrive if it were not dropped.
        server_.on("GET", "/img/old.png", FakeReply::text(pngBytes(Qt::red), 200, "image/png").after(200));
        server_.on("GET", "/img/new.png", FakeReply::text(pngBytes(Qt::green), 200, "image/png"));
        ImageView view;
        view.resize(20, 20);
        view.setSource(server_.origin() + QStringLiteral("/img/old.png"));
        view.setSource(server_.origin() + QStringLiteral("/img/new.png"));
        QVERIFY(waitForState(view, ImageView::State::Loaded));
        // Waits past the old reply's delay; a view that still accepted it would be red by now.
        QTest::qWait(300);
        QCOMPARE(QColor(view.image().pixel(0, 0)), QColor(Qt::green));
    }

    void receiptLogoFallsBackToTheInitial()
    {
        server_.on("GET", "/logo/shop.png", FakeReply::error(404, QStringLiteral("gone")));
        ReceiptPreview preview(QStringLiteral("Flora"), QStringLiteral("/logo/shop.png"), {}, 48, ReceiptContext{});
        QCOMPARE(preview.logo()->size(), QSize(64, 64));
        QCOMPARE(preview.logo()->source(), server_.origin() + QStringLiteral("/logo/shop.png"));  // the full image, no thumbnail
        QVERIFY(waitForState(*preview.logo(), ImageView::State::Failed));
        // The name is what the initial is taken from once the logo has failed.
        QCOMPARE(preview.logo()->name(), QStringLiteral("Flora"));
    }

    // Pictures come over https; a development build takes plain http too,
    // from this machine only (the fake and development servers).
    void allowedAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("release");
        QTest::addColumn<bool>("allowed");
        // The rows vary scheme, host and build. Plain http passes in just one combination: a
        // development build and the address 127.0.0.1. The name localhost is refused even there.
        QTest::newRow("https") << "https://cdn.example.com/a.webp" << true << true;
        QTest::newRow("https, development") << "https://cdn.example.com/a.webp" << false << true;
        QTest::newRow("http, release") << "http://cdn.example.com/a.webp" << true << false;
        QTest::newRow("http, development") << "http://127.0.0.1:8787/a.webp" << false << true;
        QTest::newRow("http, development, another host") << "http://cdn.example.com/a.webp" << false << false;
        QTest::newRow("http, development, a name for this machine") << "http://localhost:8787/a.webp" << false << false;
        QTest::newRow("http, release, this machine") << "http://127.0.0.1:8787/a.webp" << true << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        QTest::newRow("a share") << "file://host/share/a.png" << true << false;
        QTest::newRow("ftp") << "ftp://cdn.example.com/a.webp" << false << false;
        QTest::newRow("relative") << "/img/a.webp" << false << false;
        // The scheme is right but the host is empty, so checking the scheme alone would not be
        // enough.
        QTest::newRow("no host") << "https:///a.webp" << true << false;
    }
    void allowedAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, release);
        QFETCH(bool, allowed);
        // The rule is a plain function of address and build, so no request is made here.
        QCOMPARE(imageAddressAllowed(QUrl(address), release), allowed);
    }

    // A redirect is followed only where the address rule allows: the same
    // machine by its number, never another host over plain http.
    void redirectsFollowTheAddressRule_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loads");
        QTest::newRow("this machine") << "127.0.0.1" << true;
        QTest::newRow("another name, plain http") << "localhost" << false;
    }
    void redirectsFollowTheAddressRule()
    {
        QFETCH(QString, host);
        QFETCH(bool, loads);
        const QUrl origin(server_.origin());
        FakeReply moved = FakeReply::empty(302);
        // The port is the fake server's own, so under either name the redirect points at this
        // machine. A refusal then comes from the address rule and not from a host that does not
        // exist.
        moved.headers.append({"Location", QStringLiteral("http://%1:%2/img/there.png").arg(host).arg(origin.port()).toUtf8()});
        server_.on("GET", "/img/here.png", moved);
        server_.on("GET", "/img/there.png", FakeReply::text(pngBytes(Qt::green), 200, "image/png"));
        ImageView view;
        view.setSource(server_.origin() + QStringLiteral("/img/here.png"));
        QVERIFY(waitForState(view, loads ? ImageView::State::Loaded : ImageView::State::Failed));
        // The failed state alone could have other causes; the log shows whether the second address
        // was asked for at all.
        bool reached = false;
        for (const auto& request : server_.requests()) reached |= request.path == QLatin1String("/img/there.png");
        QCOMPARE(reached, loads);
    }

    // A picture longer than 10 MiB is abandoned, whether its length is
    // announced or only found while it comes; one within it loads.
    void tooLongPictureIsAbandoned_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("loads");
        // One byte past the limit must fail and the limit itself must load, each with and without
        // an announced length.
        QTest::newRow("announced, too long") << kMaxImageBytes + 1 << false << false;
        QTest::newRow("not announced, too long") << kMaxImageBytes + 1 << true << false;
        QTest::newRow("announced, at the limit") << kMaxImageBytes << false << true;
        QTest::newRow("not announced, at the limit") << kMaxImageBytes << true << true;
    }
    void tooLongPictureIsAbandoned()
    {
        QFETCH(qint64, length);
        QFETCH(bool, chunked);
        QFETCH(bool, loads);
        // A picture the decoder reads whole, padded after its end.
        QByteArray body = pngBytes(Qt::red);
        // Fills up with zeros to exactly the length wanted: a picture of 100 bytes gets length -
        // 100 more. The decoder stops at the end of the PNG, so the padding does not spoil it.
        body.append(QByteArray(qsizetype(length) - body.size(), '\0'));
        FakeReply reply = FakeReply::text(body, 200, "image/png");
        // A chunked reply carries no total length, so the view can find the excess only by
        // counting what arrives.
        reply.chunked = chunked;
        server_.on("GET", "/img/big.png", reply);
        ImageView view;
        view.setSource(server_.origin() + QStringLiteral("/img/big.png"));
        // Allows 15 seconds in place of the usual 5, because the body is large.
        QVERIFY(waitForState(view, loads ? ImageView::State::Loaded : ImageView::State::Failed, 15000));
        // An abandoned picture must leave nothing behind, not even a part.
        QCOMPARE(view.image().isNull(), !loads);
    }

private:
    // Lives as long as the test object, so it outlasts the views created inside the tests.
    FakeApiServer server_;
};

KESTROVA_TEST(ImageViewTest)
#include "test_image_view.moc"
