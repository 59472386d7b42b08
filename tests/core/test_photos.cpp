/*
 * Checks photo preparation, photo picking and the photo strip widget without a real camera,
 * gallery or backend. One fake server serves the whole class, while a fresh fake platform per test
 * or data row supplies the picker's answer and the temp folder. The widget tests fill an Options
 * value, put a strip in a window, tap a tile and then look for a dialog button, sheet row or toast
 * among the window's children. Callbacks write into local variables, which are compared after a
 * wait because the answers may arrive through the event loop.
 */
#include "test_registry.h"
#include "core/api_client.h"
#include "core/photos.h"
#include "kit/photo_strip.h"
#include "core/ui_language.h"
#include "kit/image_view.h"
#include "kit/toast.h"

#include "shell_fixture.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QtTest>

#include <stdexcept>

using kit::PhotoStrip;
using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::runTask;

namespace {

// Draws an ellipse over the middle two thirds, e.g. 266x200 at (66, 50) for 400x300. With alpha
// the corners stay fully transparent, so a test can see what a conversion makes of them; without
// it, background and ellipse share one colour.
QImage picture(int w, int h, const QColor& color, bool alpha = false)
{
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is painted on it.
    image.fill(alpha ? QColor(0, 0, 0, 0) : color);
    QPainter p(&image);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(w / 6, h / 6, w * 2 / 3, h * 2 / 3));
    return image;
}

// PNG is the default because it is lossless and keeps the alpha channel; JPEG would lose the
// transparent corners before the tested code sees them.
QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Press and release are delivered before this returns, so a caller can look for a dialog on the
// next line. The point is in the widget's own coordinates.
void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Turns the strip into a list of tile object names in display order, so that one comparison covers
// kind, number and order of the tiles.
QStringList kinds(const PhotoStrip& strip)
{
    QStringList out;
    for (QWidget* t : strip.tiles()) out << t->objectName();
    return out;
}

}  // namespace

// Qt Test calls the private slots: initTestCase() and cleanupTestCase() once, init() and cleanup()
// around each test function and each of its data rows. A slot ending in _data fills the table for
// the test of the same name.
class PhotosTest : public QObject {
    Q_OBJECT

    FakeApiServer server;
    // Made anew in init() and dropped in cleanup(), so the picker's next answer and its recorded
    // calls do not carry over between rows.
    std::unique_ptr<testsupport::FakePlatform> fake;

    // The content is PNG whatever the name says. The file is closed on return, so its bytes are on
    // disk before anyone opens the path. An empty path means that the file could not be opened.
    QString writeImage(const QString& name, const QImage& image)
    {
        const QString path = fake->folders->temp + QLatin1Char('/') + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(encoded(image));
        return path;
    }
    // Searches the window's descendants and gives null when there is no such button, which the
    // tests also use to show that no dialog is open.
    QPushButton* dialogButton(QWidget* window, const char* name)
    {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    // The server has to be up before the first init(), which reads its base URL.
    void initTestCase()
    {
        shelltest::setUpTheme();
        QVERIFY(server.start());
        const QByteArray rose = encoded(picture(400, 300, QColor(0xE1, 0x1D, 0x48)));
        const QByteArray tulip = encoded(picture(300, 400, QColor(0xF5, 0x9E, 0x0B)));
        // The paths end in .webp, but the bodies are PNG and declared as such. Tulip has a reply
        // for its thumb only, rose for both thumb and full image.
        server.on("GET", "/img/rose/thumb.webp", FakeReply::text(rose, 200, "image/png"));
        server.on("GET", "/img/tulip/thumb.webp", FakeReply::text(tulip, 200, "image/png"));
        server.on("GET", "/img/rose/image.webp", FakeReply::text(rose, 200, "image/png"));
    }
    // The image network is a child of the application; destroyed with it
    // while replies are still winding down, its thread may touch what is
    // gone. It goes first here.
    void cleanupTestCase() { delete kit::imageNetwork(); }
    // English is set here because later tests compare visible texts such as "Delete photo?" and
    // "Photo failed".
    void init()
    {
        fake = std::make_unique<testsupport::FakePlatform>();
        core::setUiLanguage("en");
        // Stored photos load from the fake server (and fail there).
        core::Api::instance().setBaseUrl(server.baseUrl());
    }
    void cleanup() { fake.reset(); }

    void preparedPhoto_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QSize>("result");
        // 1500 * 2000 / 3000 = 1000, so the height shrinks by the same factor as the width.
        QTest::newRow("wide is scaled down") << 3000 << 1500 << 2000 << QSize(2000, 1000);
        // 4000 * 1000 / 1200 = 3333.3. The result is taller than the limit, because maxWidth
        // bounds the width alone.
        QTest::newRow("tall keeps its height ratio") << 1200 << 4000 << 1000 << QSize(1000, 3333);
        QTest::newRow("small stays") << 800 << 600 << 2000 << QSize(800, 600);
    }
    // The source is a PNG with transparency, so a single run shows the scaling, the change of the
    // name to .jpg, the re-encoding and the filling of the transparent parts. The path keeps
    // pointing at the original file.
    void preparedPhoto()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, maxWidth);
        QFETCH(QSize, result);
        const QString path = writeImage("rose.png", picture(width, height, Qt::red, true));
        const core::PickedPhoto photo = core::preparePhoto(path, maxWidth);
        QCOMPARE(photo.path, path);
        QCOMPARE(photo.name, QStringLiteral("rose.jpg"));
        QVERIFY(photo.bytes.startsWith("\xFF\xD8"));  // JPEG
        // A failed decode gives a null image of width 0, which the size checks below then reject.
        const QImage back = QImage::fromData(photo.bytes, "JPEG");
        // One pixel either way allows for rounding, as with the 3333.3 of the tall row.
        QVERIFY(qAbs(back.width() - result.width()) <= 1);
        QVERIFY(qAbs(back.height() - result.height()) <= 1);
        // Transparent corners turn white, not black.
        QVERIFY(QColor(back.pixel(2, 2)).lightness() > 240);
    }

    // Covers the three ways a pick can end: a photo, an empty result when the picker returns no
    // path, and an exception when the path names a file that does not exist.
    void pickPhotoAsksThePicker()
    {
        fake->images->next = writeImage("tulip.png", picture(100, 80, Qt::yellow));
        const auto photo = runTask(core::pickPhoto(platform::ImageSource::Camera, 2000));
        QVERIFY(photo);
        QCOMPARE(photo->name, QStringLiteral("tulip.jpg"));
        // Comparing the whole list shows both that the requested source was passed on and that the
        // picker was asked just once.
        QCOMPARE(fake->images->calls, QList<platform::ImageSource>{platform::ImageSource::Camera});

        fake->images->next.clear();
        QVERIFY(!runTask(core::pickPhoto(platform::ImageSource::Gallery, 2000)));

        fake->images->next = fake->folders->temp + "/missing.jpg";
        // runTask() lets the exception of the task through to its caller, which is what this macro
        // relies on.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(core::pickPhoto(platform::ImageSource::Gallery, 2000)));
    }

    void addTiles_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<bool>("slotTiles");
        QTest::addColumn<int>("adds");
        QTest::newRow("4 of 5") << 4 << 5 << true << false << 1;
        QTest::newRow("4 of 5, slots") << 4 << 5 << true << true << 1;
        // With slot tiles every free place gets its own add tile: 5 - 2 = 3. Without them a strip
        // that has room shows a single one.
        QTest::newRow("2 of 5, slots") << 2 << 5 << true << true << 3;
        QTest::newRow("5 of 5") << 5 << 5 << true << false << 0;
        QTest::newRow("5 of 5, fixed photos") << 5 << 5 << false << false << 0;
        QTest::newRow("1 of 1 removable") << 1 << 1 << true << false << 0;
        // A full strip normally has no add tile. The exception is a single photo that cannot be
        // removed; five fixed photos in the row above do not get one.
        QTest::newRow("1 of 1 fixed keeps its add tile") << 1 << 1 << false << false << 1;
        QTest::newRow("1 of 1 fixed, slots") << 1 << 1 << false << true << 1;
        QTest::newRow("empty of 1") << 0 << 1 << true << false << 1;
    }
    // The count comes from a static function of four values, so these rows need neither a widget
    // nor images.
    void addTiles()
    {
        QFETCH(int, photos);
        QFETCH(int, max);
        QFETCH(bool, removable);
        QFETCH(bool, slotTiles);
        QFETCH(int, adds);
        QCOMPARE(PhotoStrip::addTileCount(photos, max, removable, slotTiles), adds);
    }

    // 3 stored and 1 picked of 5: the tiles in order, one add tile.
    void tilesInOrder()
    {
        PhotoStrip::Options o;
        o.urls = QStringList{"/img/a.webp", "/img/b.webp", "/img/c.webp"};
        o.pending = {encoded(picture(10, 10, Qt::red))};
        PhotoStrip strip(o);
        QCOMPARE(kinds(strip), (QStringList{"photoTile", "photoTile", "photoTile", "pendingTile", "addTile"}));
        // Options::size is not set here, so 84 is the default edge length, the same for all three
        // kinds of tile.
        for (QWidget* t : strip.tiles()) QCOMPARE(t->size(), QSize(84, 84));
        QVERIFY(!strip.tiles().first()->findChild<QAbstractButton*>("removeButton"));
        // With addSlots and onRemovePending set, both the stored tile 0 and the picked tile 3
        // carry a remove button. The tiles are fetched again after setOptions(), since pointers
        // from before may belong to replaced tiles.
        o.addSlots = true;
        o.onRemovePending = [](int) {};
        strip.setOptions(o);
        QVERIFY(strip.tiles().first()->findChild<QAbstractButton*>("removeButton"));
        QVERIFY(strip.tiles()[3]->findChild<QAbstractButton*>("removeButton"));
        // 3 stored and 2 picked make 5, the default maximum, so the add tile goes even though
        // slots are on.
        o.pending.append(o.pending.first());
        strip.setOptions(o);
        QCOMPARE(kinds(strip).count("addTile"), 0);
    }

    void tapStoredPhoto_data()
    {
        QTest::addColumn<bool>("removable");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<QString>("answer");  // the dialog button pressed; empty: no dialog expected
        QTest::addColumn<QString>("result");
        QTest::newRow("remove confirmed") << true << false << "confirmButton" << "remove:0";
        QTest::newRow("remove cancelled") << true << false << "cancelButton" << "";
        QTest::newRow("fixed photo") << false << false << "" << "";
        QTest::newRow("menu instead") << true << true << "" << "menu:0";
    }
    // Both callbacks write to the same string, so the result tells which one ran and with which
    // index. onRemove is set in the fixed row too, which leaves it to the removable flag to keep
    // the tap without effect.
    void tapStoredPhoto()
    {
        QFETCH(bool, removable);
        QFETCH(bool, menu);
        QFETCH(QString, answer);
        QFETCH(QString, result);
        QString got;
        PhotoStrip::Options o;
        o.urls = QStringList{"/img/a.webp"};
        o.max = 1;
        o.removable = removable;
        o.onRemove = [&](int i) { got = QStringLiteral("remove:%1").arg(i); };
        // With a menu callback the tap goes there and no dialog opens, although the photo is
        // removable.
        if (menu) o.onMenu = [&](int i) { got = QStringLiteral("menu:%1").arg(i); };
        QWidget window;
        auto* strip = new PhotoStrip(o, &window);
        window.resize(600, 400);
        window.show();
        tap(strip->tiles().first());
        // Rows without an answer look for the confirm button and must not find it. The text behind
        // qPrintable() lives until the end of this whole statement, long enough for the call.
        QPushButton* button = dialogButton(&window, answer.isEmpty() ? "confirmButton" : qPrintable(answer));
        QCOMPARE(bool(button), !answer.isEmpty());
        if (button) {
            // Takes the first label found under the window, so a label placed ahead of the
            // dialog's question would break this check.
            QCOMPARE(window.findChild<QLabel*>()->text(), QStringLiteral("Delete photo?"));
            tap(button);
        }
        QTRY_COMPARE(got, result);
        // Rows that expect an empty result pass the check above at once; the pause gives an
        // unwanted or second callback time to show up before the comparison is repeated.
        QTest::qWait(20);
        QCOMPARE(got, result);
    }

    // The owner hands the strip new lists from inside the tapped tile's callback.
    void ownerRebuildsFromCallback()
    {
        // The callback captures this pointer by reference and uses it only on a tap, by which time
        // it has been assigned.
        PhotoStrip* strip = nullptr;
        int menus = 0;
        PhotoStrip::Options o;
        o.urls = QStringList{"/img/a.webp", "/img/b.webp"};
        o.onMenu = [&](int) {
            ++menus;
            // A copy, so that removing a url does not touch the strip's own options before
            // setOptions() is called. That call happens while the tapped tile is still handling
            // its click.
            PhotoStrip::Options next = strip->options();
            next.urls.removeFirst();
            strip->setOptions(next);
        };
        QWidget window;
        strip = new PhotoStrip(o, &window);
        window.show();
        tap(strip->tiles().first());
        // Carries out pending deleteLater() calls here, while the strip still exists, so that a
        // tile destroyed badly shows up in this test. One stored photo and the add tile must
        // remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(menus, 1);
        QCOMPARE(kinds(*strip), (QStringList{"photoTile", "addTile"}));
    }

    // The owner's list changes while the user confirms (another delete
    // lands, an upload ends) and the owner redraws: the photo tapped, stored
    // or picked, is removed at its place in the new list, or not at all once
    // it is gone.
    void confirmedRemovalFollowsThePhoto_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("removed");
        for (const bool picked : {false, true}) {
            const char* kind = picked ? "picked" : "stored";
            // The tap is on "b" at index 1 of a, b, c. In the new list b, c it sits at 0, and a
            // strip that kept index 1 would take "c" instead.
            QTest::addRow("%s, moved up", kind) << picked << QStringList{"b", "c"} << QStringList{"b"};
            // In a, c the old index 1 is valid but means "c", so the strip has to notice that "b"
            // is gone and remove nothing.
            QTest::addRow("%s, gone", kind) << picked << QStringList{"a", "c"} << QStringList{};
        }
    }
    void confirmedRemovalFollowsThePhoto()
    {
        QFETCH(bool, picked);
        QFETCH(QStringList, after);
        QFETCH(QStringList, removed);
        // Picked photos have no name, only bytes. One colour each makes the bytes differ between
        // photos, while encoding the same colour again gives equal bytes, so a photo can be
        // recognised in options made afresh.
        const QMap<QString, QColor> colours{{"a", Qt::red}, {"b", Qt::green}, {"c", Qt::blue}};
        // The owner keeps the photos; on every redraw it hands the one strip
        // options made afresh from its list, with a removal that takes the
        // photo at the position in its list as it is then (as the listing
        // screen does).
        QStringList photos{"a", "b", "c"};
        QStringList got;
        const auto options = [&] {
            PhotoStrip::Options o;
            for (const QString& n : photos) {
                if (picked) o.pending.append(encoded(picture(10, 10, colours.value(n))));
                else o.urls.append(QStringLiteral("/img/%1.webp").arg(n));
            }
            // The index is looked up in the list as it is at the time of the call. A stale index
            // thus puts the wrong letter into got, and one outside the list adds nothing.
            const auto remove = [&photos, &got](int i) {
                if (i >= 0 && i < photos.size()) got << photos.at(i);
            };
            if (picked) o.onRemovePending = remove;
            else o.onRemove = remove;
            return o;
        };
        QWidget window;
        window.resize(600, 400);
        auto* strip = new PhotoStrip(options());
        QWidget* page = nullptr;
        // A redraw: the strip leaves the old page, gets its new options and
        // goes into a new page; the old page goes.
        const auto redraw = [&] {
            strip->hide();
            // A widget deletes its children, so the strip has to leave the old page before that
            // page goes.
            strip->setParent(&window);
            if (page) page->deleteLater();
            strip->setOptions(options());
            page = new QWidget(&window);
            page->resize(window.size());
            (new QVBoxLayout(page))->addWidget(strip);
            page->show();
            // A hidden widget stays hidden when it gets a new parent, so it has to be shown again
            // explicitly.
            strip->show();
        };
        redraw();
        window.show();
        tap(strip->tiles().at(1));
        QPushButton* button = dialogButton(&window, "confirmButton");
        QVERIFY(button);
        // The list changes while the dialog is open. The button found before the redraw is tapped
        // after it, so the dialog must outlive the replaced page.
        photos = after;
        redraw();
        tap(button);
        // The "gone" rows have no callback to wait for, so the closing of the dialog is awaited
        // instead.
        QTRY_VERIFY(!dialogButton(&window, "confirmButton"));
        QCOMPARE(got, removed);
    }

    // Without onRemovePending a tap on a picked photo opens nothing; with it the confirmation
    // appears. There are no stored photos, so tile index and pending index are both 1.
    void tapPickedPhoto()
    {
        int removed = -1;
        PhotoStrip::Options o;
        o.pending = {encoded(picture(10, 10, Qt::red)), encoded(picture(10, 10, Qt::blue))};
        QWidget window;
        window.resize(600, 400);
        auto* strip = new PhotoStrip(o, &window);
        window.show();
        tap(strip->tiles()[1]);
        QVERIFY(!dialogButton(&window, "confirmButton"));  // nobody takes it away

        o.onRemovePending = [&](int i) { removed = i; };
        strip->setOptions(o);
        tap(strip->tiles()[1]);
        QVERIFY(dialogButton(&window, "confirmButton"));
        tap(dialogButton(&window, "confirmButton"));
        QTRY_COMPARE(removed, 1);
    }

    // An add tile offers camera and gallery; the picked file goes to onAdd.
    void addPicksPhoto_data()
    {
        QTest::addColumn<QString>("file");  // "" cancels, "broken" is no image
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("name");  // expected name; "" no add
        QTest::addColumn<bool>("failed");
        QTest::newRow("gallery") << "lily.png" << "galleryRow" << "lily.jpg" << false;
        QTest::newRow("camera") << "lily.png" << "cameraRow" << "lily.jpg" << false;
        // The file name has nothing before its extension, so the photo gets the fallback name
        // "photo.jpg".
        QTest::newRow("file without a name") << ".png" << "galleryRow" << "photo.jpg" << false;
        QTest::newRow("cancelled") << "" << "galleryRow" << "" << false;
        QTest::newRow("not an image") << "broken" << "galleryRow" << "" << true;
    }
    void addPicksPhoto()
    {
        QFETCH(QString, file);
        QFETCH(QString, row);
        QFETCH(QString, name);
        QFETCH(bool, failed);
        if (file == "broken") {
            // The file exists and has an image extension but holds text, so the failure comes from
            // its content and not from a missing file.
            fake->images->next = fake->folders->temp + "/broken.jpg";
            QFile f(fake->images->next);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        } else if (!file.isEmpty()) {
            // 2400 pixels is wider than the 2000 the strip keeps, which makes the scaling visible
            // in the check of the added bytes.
            fake->images->next = writeImage(file, picture(2400, 1200, Qt::magenta));
        }
        QStringList added;
        QByteArray bytes;
        PhotoStrip::Options o;
        o.onAdd = [&](QByteArray b, QString n) {
            added << n;
            bytes = b;
        };
        QWidget window;
        window.resize(700, 500);
        auto* strip = new PhotoStrip(o, &window);
        window.show();
        // The strip has no photos, so the last tile is an add tile; tapping it opens the choice of
        // source.
        tap(strip->tiles().last());
        auto* choice = window.findChild<QAbstractButton*>(row);
        QVERIFY(choice);
        tap(choice);
        if (!name.isEmpty()) {
            QTRY_COMPARE(added, QStringList{name});
            QCOMPARE(QImage::fromData(bytes).width(), 2000);
            QCOMPARE(fake->images->calls.size(), 1);
            QCOMPARE(fake->images->calls.first(), row == "cameraRow" ? platform::ImageSource::Camera
                                                                     : platform::ImageSource::Gallery);
        }
        // Gives a late add or toast time to appear before the checks that there is none. A
        // cancelled pick must end without a toast, a failed one with an error toast.
        QTest::qWait(20);
        if (name.isEmpty()) QVERIFY(added.isEmpty());
        kit::ToastBar* bar = kit::currentToast(&window);
        QCOMPARE(bool(bar), failed);
        if (bar) {
            QVERIFY(bar->isError());
            QCOMPARE(bar->text(), QStringLiteral("Photo failed"));
        }
    }

    // Escape closes the sheet before a source is chosen, so neither the platform's picker nor
    // onAdd may be called.
    void closingTheSheetPicksNothing()
    {
        PhotoStrip::Options o;
        bool added = false;
        o.onAdd = [&](QByteArray, QString) { added = true; };
        QWidget window;
        window.resize(700, 500);
        auto* strip = new PhotoStrip(o, &window);
        window.show();
        tap(strip->tiles().last());
        QVERIFY(window.findChild<QWidget*>("photoSourceSheet"));
        QTest::keyClick(window.findChild<QWidget*>("photoSourceSheet"), Qt::Key_Escape);
        QTest::qWait(20);
        QVERIFY(fake->images->calls.isEmpty());
        QVERIFY(!added);
    }

    // Renders the strip's main states to pictures. The checks prove that each picture was
    // produced, not what it looks like.
    void stripPng()
    {
        const QString base = server.origin() + "/img/";
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, Qt::white);
        page.setPalette(pal);
        auto* col = new QVBoxLayout(&page);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(16);
        auto caption = [&](const QString& text) { col->addWidget(new QLabel(text)); };

        PhotoStrip::Options product;
        // The server has no reply registered for "missing", which gives the broken tile.
        product.urls = QStringList{base + "rose/image.webp", base + "tulip/image.webp", base + "missing/image.webp"};
        // Tulip can load only if this makes the strip ask for thumb.webp in place of image.webp.
        product.thumb = true;
        product.pending = {encoded(picture(300, 300, QColor(0x7C, 0x3A, 0xED)), "JPEG")};
        caption("Product: 3 stored (one broken), 1 picked, max 5");
        col->addWidget(new PhotoStrip(product));

        // Copied from the product, so thumb stays on. Without the broken url and the picked photo,
        // two of five places are taken and three slots remain.
        PhotoStrip::Options listing = product;
        listing.urls.removeLast();
        listing.pending.clear();
        listing.addSlots = true;
        listing.size = 128;
        listing.onRemovePending = [](int) {};
        caption("Listing with slots, size 128");
        col->addWidget(new PhotoStrip(listing));

        PhotoStrip::Options logo;
        logo.urls = QStringList{base + "rose/image.webp"};
        logo.max = 1;
        logo.removable = false;
        caption("One fixed photo keeps its add tile");
        col->addWidget(new PhotoStrip(logo));
        col->addStretch(1);

        page.resize(720, 560);
        page.show();
        // The grab shows whatever has arrived by then, so too short a wait would picture tiles
        // without their images.
        QTest::qWait(300);  // the images arrive from the fake server
        QVERIFY(!testsupport::grabToPng(&page, "photo_strip", 720, 560).isEmpty());

        // The confirmation over the strip.
        PhotoStrip::Options one;
        one.urls = QStringList{base + "rose/image.webp"};
        // One photo of two leaves an add tile, which is needed further down to open the source
        // sheet.
        one.max = 2;
        QWidget window;
        window.resize(720, 400);
        auto* strip = new PhotoStrip(one, &window);
        strip->move(16, 16);
        window.show();
        QTest::qWait(200);
        tap(strip->tiles().first());
        QVERIFY(!testsupport::grabToPng(&window, "photo_strip_delete_dialog", 720, 400).isEmpty());
        tap(dialogButton(&window, "cancelButton"));

        // The choice of source.
        tap(strip->tiles().last());
        QVERIFY(window.findChild<QWidget*>("photoSourceSheet"));
        QVERIFY(!testsupport::grabToPng(&window, "photo_strip_source_sheet", 720, 400).isEmpty());
        QTest::keyClick(window.findChild<QWidget*>("photoSourceSheet"), Qt::Key_Escape);
    }

    // The sheet's choices start their labels beside their icons, at the
    // reading direction's start: on the right in Arabic.
    void sourceChoicesStartBesideTheirIcons_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void sourceChoicesStartBesideTheirIcons()
    {
        QFETCH(bool, rtl);
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // A failing check returns from the function early; the guard resets the direction on that
        // way out too, so later tests are laid out left to right again.
        const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
        PhotoStrip::Options o;
        o.onAdd = [](QByteArray, QString) {};
        QWidget window;
        window.resize(700, 500);
        auto* strip = new PhotoStrip(o, &window);
        window.show();
        tap(strip->tiles().last());
        for (const char* name : {"cameraRow", "galleryRow"}) {
            auto* row = window.findChild<QAbstractButton*>(name);
            QVERIFY2(row, name);
            QTRY_VERIFY(row->isVisible());
            const QImage image = row->grab().toImage();
            // The label's ink beyond the icon's inner edge (16 + 24 from the start).
            const int iconEdge = rtl ? image.width() - 40 : 40;
            // Both start outside the picture, so a row without any dark pixel leaves last at -1
            // and fails the check after the loop.
            int first = image.width(), last = -1;
            for (int x = 0; x < image.width(); ++x) {
                // Skips the icon's side of the edge and two pixels more, so that a soft icon
                // border is not taken for the label.
                if (rtl ? x >= iconEdge - 2 : x <= iconEdge + 2) continue;
                for (int y = 0; y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) < 150) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            }
            QVERIFY2(last >= 0, name);
            // Measured from the icon's inner edge to the nearest ink of the label. Left to right,
            // first ink at 56 gives 56 - 40 = 16; right to left in a row 300 wide, the edge is 260
            // and last ink at 244 gives 16 as well.
            const int gap = rtl ? iconEdge - last : first - iconEdge;
            QVERIFY2(gap >= 12 && gap <= 22, qPrintable(QStringLiteral("%1: %2 from the icon").arg(QLatin1String(name)).arg(gap)));
        }
        QTest::keyClick(window.findChild<QWidget*>("photoSourceSheet"), Qt::Key_Escape);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file and not in
// a header.
KESTROVA_TEST(PhotosTest)
#include "test_photos.moc"
