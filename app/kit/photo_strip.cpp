/*
 * Shows a row of square photo tiles, stored ones loaded by address and pending ones decoded from
 * bytes, followed by tiles for adding more. The row is built anew from options_ whenever the
 * options change, and each tile's closure carries its index in those lists. A tap runs a coroutine
 * that asks the user first, then calls one of the owner's callbacks. The strip does not edit its
 * own lists: a change appears once the owner passes new options to setOptions. Since the strip may
 * be gone when a dialog closes, the coroutines hold it by QPointer across each wait.
 */
#include "kit/photo_strip.h"

#include "kit/confirm_dialog.h"

#include "core/photos.h"
#include "core/translations.h"
#include "kit/image_url.h"
#include "kit/image_view.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace kit {

namespace {


constexpr qreal kRadius = 12;
constexpr QRgb kAddFill = 0xFFF2F4F7;
constexpr char32_t kBrokenImage = 0xE1C0;
constexpr char32_t kPlus = 0xE13D;
constexpr char32_t kCamera = 0xE064;
constexpr char32_t kGallery = 0xE5C4;
constexpr char32_t kClose = 0xE1B2;
constexpr int kPickWidth = 2000;

void paintBorder(QPainter& p, const QRectF& box)
{
    // A clip still set by the caller would cut into the outline along the rounded edge. The
    // half-pixel inset keeps the 1 wide pen inside the box: with a side of 90 its centre runs from
    // 0.5 to 89.5.
    p.setClipping(false);
    p.setPen(QPen(palette::color(palette::line), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void paintBrokenImage(QPainter& p, const QRectF& box)
{
    p.fillRect(box, Qt::white);
    // A third of the tile's width, but at least 16: a 90 wide box gets 30, a 36 wide one gets 16
    // instead of 12.
    kit::paintIcon(p, box, kBrokenImage, qMax(16, int(box.width() / 3)), palette::color(palette::muted));
}

// Calls `onTap` when clicked inside.
class Tappable {
public:
    std::function<void()> onTap;
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position is tested: dragging off the tile before letting go cancels the tap.
    void release(QWidget* self, QMouseEvent* e)
    {
        if (e->button() == Qt::LeftButton && self->rect().contains(e->position().toPoint()) && onTap) onTap();
    }
};

// A photo known by its address. Loading and drawing the picture are left to ImageView; this class
// adds a white ground, the outline and the tap.
class StoredTile final : public ImageView {
public:
    StoredTile(const QString& address, int side) : ImageView(kRadius)
    {
        setObjectName(QStringLiteral("photoTile"));
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setSource(address);
    }
    Tappable tap;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        {
            // This painter lives in its own block so that it has ended before the base class
            // paints, because a widget takes only one active painter at a time. The white shape
            // lies under the picture, and the outline is drawn afterwards so that the picture
            // cannot cover it.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
            p.fillPath(shape, Qt::white);
        }
        ImageView::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBorder(p, rect());
    }
    void paintFallback(QPainter& p, const QRectF& box) override { paintBrokenImage(p, box); }
    void mouseReleaseEvent(QMouseEvent* e) override { tap.release(this, e); }
};

// A photo still held as bytes. They are decoded once, in the constructor; bytes that Qt cannot
// read leave a null image, which is painted as the broken picture sign.
class PendingTile final : public QWidget {
public:
    PendingTile(const QByteArray& bytes, int side) : image_(QImage::fromData(bytes))
    {
        setObjectName(QStringLiteral("pendingTile"));
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
    }
    Tappable tap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        p.setClipPath(shape);
        if (image_.isNull()) {
            paintBrokenImage(p, box);
        } else {
            p.fillRect(box, Qt::white);
            // Fills the tile and lets the excess hang over. Scaling is done in device pixels to
            // stay sharp: a 400 × 300 image in a 90 tile at ratio 2 becomes 240 × 180, which is
            // 120 × 90 in widget units, drawn from x = -15. The clip path cuts off the 15 on
            // either side.
            const QImage cover = image_.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                               Qt::SmoothTransformation);
            const QSizeF shown = QSizeF(cover.size()) / devicePixelRatioF();
            p.drawImage(QRectF(QPointF((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2), shown),
                        cover);
        }
        paintBorder(p, box);
    }
    void mouseReleaseEvent(QMouseEvent* e) override { tap.release(this, e); }

private:
    QImage image_;
};

// The tile that starts picking a photo: a plus sign over a caption when labelled, otherwise a
// camera sign alone.
class AddTile final : public QWidget {
public:
    AddTile(int side, bool labelled) : labelled_(labelled)
    {
        setObjectName(QStringLiteral("addTile"));
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setToolTip(core::tr(QStringLiteral("bq3_add_photo")));
    }
    Tappable tap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        p.fillPath(shape, palette::color(kAddFill));
        if (labelled_) {
            const QFont font = kit::textFont(12, 500);
            const QString text = core::tr(QStringLiteral("bq3_add_photo"));
            // Room for two lines is reserved even if the caption needs one, so the icon's height
            // in the tile does not depend on the translation. With a 90 tile and 30 for the text,
            // the icon starts at (90 - 22 - 4 - 30) / 2 = 17.
            const qreal textHeight = QFontMetricsF(font).height() * 2;
            const qreal iconSize = 22;
            const qreal top = (box.height() - iconSize - 4 - textHeight) / 2;
            kit::paintIcon(p, QRectF(0, top, box.width(), iconSize), kPlus, int(iconSize), palette::color(palette::muted));
            p.setFont(font);
            p.setPen(palette::color(palette::muted));
            p.drawText(QRectF(4, top + iconSize + 4, box.width() - 8, textHeight),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
        } else {
            kit::paintIcon(p, box, kCamera, 26, palette::color(palette::accent));
        }
        paintBorder(p, box);
    }
    void mouseReleaseEvent(QMouseEvent* e) override { tap.release(this, e); }

private:
    bool labelled_;
};

// The small white round button in a tile's top end corner.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("removeButton"));
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setToolTip(core::tr(QStringLiteral("delete")));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::color(palette::line), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        kit::paintIcon(p, rect(), kClose, 14, palette::color(palette::ink));
    }
};

// A row of the source sheet: icon and label across the width.
class ChoiceRow final : public QAbstractButton {
public:
    ChoiceRow(char32_t icon, const QString& label) : icon_(icon)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {320, 52}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) p.fillRect(rect(), palette::color(palette::page));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Mirrored by hand, as painter coordinates do not follow the layout direction. In a 320
        // wide row the icon spans 16 to 40 and the text 56 to 304; right to left, the icon spans
        // 280 to 304 and the text 16 to 264.
        const QRectF iconBox(rtl ? width() - 16 - 24 : 16, (height() - 24) / 2.0, 24, 24);
        kit::paintIcon(p, iconBox, icon_, 22, palette::color(palette::ink));
        p.setFont(kit::textFont(16, 500));
        p.setPen(palette::color(palette::ink));
        const QRectF textBox = rtl ? QRectF(16, 0, width() - 72, height()) : QRectF(56, 0, width() - 72, height());
        // The painter turns the leading edge to the right in a right-to-left window.
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading, text());
    }
    // The hover fill is read from underMouse while painting, so entering and leaving must each ask
    // for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    char32_t icon_;
};

}  // namespace

QCoro::Task<bool> confirmPhotoDelete(QWidget* context)
{
    return confirm(context, {core::tr(QStringLiteral("photo_delete_q")), QString(), QString(), core::tr(QStringLiteral("delete"))},
                   true, 360);
}

PhotoStrip::PhotoStrip(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scroll_(new QScrollArea(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row stretches to the viewport when the tiles are few and keeps its full width when they
    // are many. It can then still be scrolled, though both bars are off.
    scroll_->setWidgetResizable(true);
    kit::makeTransparent(scroll_);
    layout->addWidget(scroll_);
    rebuild();
}

void PhotoStrip::setOptions(Options options)
{
    options_ = std::move(options);
    rebuild();
}

int PhotoStrip::addTileCount(int photos, int max, bool removable, bool addSlots)
{
    // A full strip offers no add tile, with one exception: a single photo that cannot be removed
    // keeps one, so another can still be picked.
    if (photos >= max && (removable || max != 1)) return 0;
    // One tile for each free place: 2 photos of at most 5 give 3 tiles here, but 1 tile without
    // addSlots. The lower bound of 1 matters only for the exception above, where max - photos is 0
    // or less.
    if (addSlots) return qMax(1, max - photos);
    return 1;
}

QString PhotoStrip::uploadName(const QString& pickedName)
{
    return pickedName.isEmpty() ? QStringLiteral("photo.jpg") : pickedName;
}

// Puts the button 6 from the tile's top and end edges. The tile must already have its fixed size,
// because its width is read here once: a 90 tile places the button at x = 60, or at 6 right to
// left. The strip's direction is used since the tile has no parent yet. The button belongs to the
// tile and takes its own clicks, so pressing it does not also tap the tile.
QWidget* PhotoStrip::withRemoveButton(QWidget* tile, std::function<void()> onRemove)
{
    auto* button = new RemoveButton(tile);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    button->move(rtl ? 6 : tile->width() - 6 - button->width(), 6);
    connect(button, &QAbstractButton::clicked, this, std::move(onRemove));
    return tile;
}

void PhotoStrip::rebuild()
{
    // Cleared first, so that the list holds no tile of the row about to be deleted.
    tiles_.clear();
    // A tile may be the sender of the change that led here: the old row goes
    // once the event is handled.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    row_ = new QWidget;
    row_->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const int side = options_.size;
    // The gap is added after every tile instead of as layout spacing, so the last tile has one
    // too.
    auto add = [&](QWidget* tile) {
        tiles_.append(tile);
        row->addWidget(tile);
        row->addSpacing(10);
    };

    for (int i = 0; i < options_.urls.size(); ++i) {
        auto* tile = new StoredTile(kit::imageUrlOf(options_.urls[i], options_.thumb), side);
        // The index stays right for as long as the tile is in use, because new lists always come
        // with new tiles.
        tile->tap.onTap = [this, i] { tapStored(i); };
        // Stored photos get a button when they are removable, pending ones below when there is a
        // callback to remove them. Without addSlots neither has a button, and tapping the tile
        // itself is the way to remove it.
        if (options_.addSlots && options_.removable) withRemoveButton(tile, [this, i] { removeStored(i); });
        add(tile);
    }
    for (int i = 0; i < options_.pending.size(); ++i) {
        auto* tile = new PendingTile(options_.pending[i], side);
        tile->tap.onTap = [this, i] { tapPending(i); };
        if (options_.addSlots && options_.onRemovePending) withRemoveButton(tile, [this, i] { removePending(i); });
        add(tile);
    }
    const int photos = int(options_.urls.size() + options_.pending.size());
    const int adds = addTileCount(photos, options_.max, options_.removable, options_.addSlots);
    for (int i = 0; i < adds; ++i) {
        auto* tile = new AddTile(side, options_.addSlots);
        tile->tap.onTap = [this] { tapAdd(); };
        add(tile);
    }
    // Takes up the spare width, so the tiles stay together at the leading edge.
    row->addStretch(1);
    // Set only after the row has its layout and tiles, as QScrollArea requires for the contents to
    // show.
    scroll_->setWidget(row_);
    setFixedHeight(side);
}

void PhotoStrip::tapStored(int index)
{
    // A menu callback takes the tap over completely, even when the photo is not removable.
    if (options_.onMenu) {
        options_.onMenu(index);
        return;
    }
    // The returned task can be dropped: a QCoro task starts at once and runs to its end without
    // the object.
    removeStored(index);
}

void PhotoStrip::tapPending(int index) { removePending(index); }

void PhotoStrip::tapAdd() { pick(); }

QCoro::Task<> PhotoStrip::removeStored(int index)
{
    if (!options_.removable || index < 0 || index >= options_.urls.size()) co_return;
    const QString url = options_.urls.at(index);
    // Looks the address up again after the answer. If b was tapped in a, b, c and a has gone
    // meanwhile, b is now at 0, not 1. It gives -1 when the photo has left the list or removal has
    // been switched off; of equal addresses the first is taken.
    auto removing = removeAfterConfirm(&Options::onRemove, [url](const Options& now) {
        return now.removable ? int(now.urls.indexOf(url)) : -1;
    });
    co_await std::move(removing);
}

QCoro::Task<> PhotoStrip::removePending(int index)
{
    if (!options_.onRemovePending || index < 0 || index >= options_.pending.size()) co_return;
    // A pending photo has no address, so its bytes identify it. If the same picture was picked
    // twice, the first one is found, which holds the same bytes.
    const QByteArray picked = options_.pending.at(index);
    auto removing = removeAfterConfirm(&Options::onRemovePending, [picked](const Options& now) {
        return int(now.pending.indexOf(picked));
    });
    co_await std::move(removing);
}

// Shared by both kinds of photo: `callback` names the member of Options to call, and `placeNow`
// finds the photo's present index or gives a negative one.
QCoro::Task<> PhotoStrip::removeAfterConfirm(std::function<void(int)> Options::*callback,
                                             std::function<int(const Options&)> placeNow)
{
    // The photo is named by what it is until the user confirms: the owner's
    // lists may change meanwhile (an upload ends, another delete lands), and
    // the position handed over is the photo's place in the lists the strip
    // shows then; a photo no longer there is left alone.
    QPointer<PhotoStrip> self(this);
    const bool yes = co_await confirmPhotoDelete(this);
    // The strip is tested first, since it may have been destroyed while the question was open. The
    // callback is read from the options of this moment, not from those in force at the tap.
    if (!self || !yes || !(self->options_.*callback)) co_return;
    const int now = placeNow(self->options_);
    if (now >= 0) (self->options_.*callback)(now);
}

// Asks for the source in a sheet, then for the photo, and hands the result to onAdd. Either wait
// may outlast the strip, so `self` is tested after each one.
QCoro::Task<> PhotoStrip::pick()
{
    QPointer<PhotoStrip> self(this);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("photoSourceSheet"));
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(0);
    auto* camera = new ChoiceRow(kCamera, core::tr(QStringLiteral("photo_camera")));
    camera->setObjectName(QStringLiteral("cameraRow"));
    auto* gallery = new ChoiceRow(kGallery, core::tr(QStringLiteral("photo_gallery")));
    gallery->setObjectName(QStringLiteral("galleryRow"));
    col->addWidget(camera);
    col->addWidget(gallery);
    // The text given to popFrom comes back as the result of the modal awaited below, so it must
    // match the comparison made there.
    connect(camera, &QAbstractButton::clicked, sheet, [sheet] { Navigator::popFrom(sheet, QStringLiteral("camera")); });
    connect(gallery, &QAbstractButton::clicked, sheet, [sheet] { Navigator::popFrom(sheet, QStringLiteral("gallery")); });

    const QVariant choice = co_await showAdaptiveModal(this, sheet, false, true);
    // An invalid value means the sheet was closed without a choice.
    if (!self || !choice.isValid()) co_return;
    const auto source = choice.toString() == QLatin1String("camera") ? platform::ImageSource::Camera
                                                                      : platform::ImageSource::Gallery;
    try {
        const std::optional<core::PickedPhoto> photo = co_await core::pickPhoto(source, kPickWidth);
        // No photo and no exception ends quietly; only a thrown error brings up the failure
        // message.
        if (!photo || !self) co_return;
        // Runs inside the try block, so a standard exception thrown by the owner's callback is
        // reported in the same way as a failed pick.
        if (self->options_.onAdd) self->options_.onAdd(photo->bytes, uploadName(photo->name));
    } catch (const std::exception&) {
        if (self) toast(self, core::tr(QStringLiteral("photo_failed")), true);
    }
}

}  // namespace kit
