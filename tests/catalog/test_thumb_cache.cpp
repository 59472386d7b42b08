// The thumbnails of painted lists: kept up to a bound, asked for again
// once they left it.
#include "test_registry.h"
#include "catalog/catalog_ui.h"
#include "core/api_client.h"
#include "fake_api_server.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

using catalog::ui::ThumbCache;
using testsupport::FakeReply;

class ThumbCacheTest : public QObject {
    Q_OBJECT
    testsupport::FakeApiServer server_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        core::Api::instance().setBaseUrl(server_.baseUrl());
    }

    void keepsABoundedNumberOfPictures()
    {
        // 1024 × 1024 pixels: 4 MiB each once decoded, a few KiB as PNG.
        QImage image(1024, 1024, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        server_.on("GET", "/t/*", FakeReply::text(png, 200, "image/png"));

        ThumbCache& cache = ThumbCache::instance();
        const int pictures = ThumbCache::kKeptKiB / 4096 + 8;
        QSignalSpy loaded(&cache, &ThumbCache::loaded);
        for (int i = 0; i < pictures; ++i) QVERIFY(!cache.get(QStringLiteral("/t/%1.png").arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), pictures, 20000);

        int kept = 0;
        for (int i = 0; i < pictures; ++i) kept += cache.get(QStringLiteral("/t/%1.png").arg(i)) ? 1 : 0;
        QVERIFY2(kept <= ThumbCache::kKeptKiB / 4096, qPrintable(QString::number(kept)));
        QVERIFY(cache.get(QStringLiteral("/t/%1.png").arg(pictures - 1)));  // the latest is kept
        // The first one went, and was asked for again when it was wanted.
        QTRY_COMPARE_WITH_TIMEOUT(server_.count("GET", "/t/0.png"), 2, 20000);
    }
};

KESTROVA_TEST(ThumbCacheTest)
#include "test_thumb_cache.moc"
