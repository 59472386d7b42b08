/*
 * Builds the labels, fields, drop-downs and rows that the catalog's forms are put together from,
 * asks for a name in a modal dialog, and paints product thumbnails. Apart from the floating
 * button, the widget builders return parentless widgets for the caller's layout and report input
 * through callbacks. The state shared between views is ThumbCache: paintThumb() asks it for a
 * picture while painting and draws a letter tile when there is none, get() starts the download,
 * and take() stores the decoded picture and emits loaded() so that the views can paint again.
 */
#include "catalog/catalog_ui.h"

#include "catalog/product_form.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/floating_button.h"
#include "kit/image_url.h"
#include "kit/image_view.h"
#include "kit/button.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/text_labels.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace catalog::ui {

void show(QWidget* view, const Notice& notice) { kit::toast(view, notice.text, notice.error); }

void showError(QWidget* view, const QString& text) { kit::toast(view, text, true); }

// Suspends until the dialog closes, so context may be gone by then; after the wait only the answer
// is touched. titleKey is taken by value because a reference could dangle across co_await.
QCoro::Task<std::optional<QString>> askName(QWidget* context, QString titleKey)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("nameDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 0, 24, 0);
    col->setSpacing(16);
    auto* title = new kit::PlainLabel(core::tr(titleKey));
    title->setTextFormat(Qt::PlainText);
    kit::applyTextStyle(title, kit::textStyle(kit::TextRole::titleMedium));
    col->addWidget(title);
    auto* field = lineEdit(QString());
    field->setObjectName(QStringLiteral("nameField"));
    col->addWidget(captioned(core::tr(QStringLiteral("name")), field));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(core::tr(QStringLiteral("cancel")));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    auto* save = new QPushButton(core::tr(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("saveButton"));
    kit::setButtonKind(save, kit::ButtonKind::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { kit::Navigator::popFrom(content); });
    const auto accept = [content, field] { kit::Navigator::popFrom(content, field->text().trimmed()); };
    QObject::connect(save, &QPushButton::clicked, content, accept);
    QObject::connect(field, &QLineEdit::returnPressed, content, accept);
    kit::ModalRoute::Options options;
    options.width = 400;
    field->setFocus();
    auto dialog = kit::showAppDialog(context, content, options);
    const QVariant answer = co_await dialog;
    const QString name = answer.toString().trimmed();
    // Cancel pops the dialog without a value, which leaves the answer invalid, and a name of
    // blanks is trimmed to nothing. Both count as no name, so callers never get an empty one.
    if (!answer.isValid() || name.isEmpty()) co_return std::nullopt;
    co_return name;
}

QLineEdit* lineEdit(const QString& text, const QString& placeholder)
{
    auto* edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(44);
    return edit;
}

QWidget* captioned(const QString& caption, QWidget* field, const std::optional<QString>& hint)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (!caption.isEmpty()) col->addWidget(muted(caption));
    col->addWidget(field);
    if (hint) {
        QLabel* h = muted(*hint);
        h->setWordWrap(true);
        col->addWidget(h);
    }
    return box;
}

// Labels start at the reading direction's start whatever the script of
// their text (an English fallback inside an Arabic screen too).
void alignStart(QLabel* label)
{
    // AlignAbsolute stops Qt from mirroring left and right again for the label's own direction, so
    // the side picked here from the application's direction is the side drawn.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    label->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
}

QLabel* heading(const QString& text, bool bold)
{
    auto* label = new kit::PlainLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    kit::applyTextStyle(label, kit::textStyle(bold ? kit::TextRole::titleMedium : kit::TextRole::titleSmall));
    alignStart(label);
    return label;
}

QLabel* muted(const QString& text)
{
    auto* label = new kit::PlainLabel(text);
    label->setTextFormat(Qt::PlainText);
    kit::applyTextStyle(label, kit::textStyle(kit::TextRole::bodySmall));
    alignStart(label);
    return label;
}

QLabel* plain(const QString& text)
{
    auto* label = new kit::PlainLabel(text);
    label->setTextFormat(Qt::PlainText);
    kit::applyTextStyle(label, kit::textStyle(kit::TextRole::bodyMedium));
    alignStart(label);
    return label;
}

QComboBox* idCombo(const QList<QJsonObject>& records, const std::optional<QString>& selected, bool withNone,
                   std::function<void(std::optional<QString>)> onChosen)
{
    auto* combo = new QComboBox;
    combo->setMinimumHeight(44);
    combo->setMinimumContentsLength(6);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (withNone) combo->addItem(QStringLiteral("-"), QVariant());
    // -1 leaves the box blank when no entry carries the selected id. If two records share the id,
    // the last one is shown.
    int current = -1;
    for (const QJsonObject& r : records) {
        const QString id = core::jsonText(r.value(QStringLiteral("id")));
        combo->addItem(r.value(QStringLiteral("name")).toVariant().toString(), id);
        if (selected && *selected == id) current = combo->count() - 1;
    }
    combo->setCurrentIndex(current);
    // activated fires only for the user's choice, so setting the index above does not call
    // onChosen. The "-" entry holds an invalid QVariant and arrives as nullopt.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, onChosen](int index) {
        const QVariant v = combo->itemData(index);
        onChosen(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    return combo;
}

QLineEdit* moneyField(const QString& text, std::function<void(const QString&)> onText)
{
    auto* edit = lineEdit(text);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited is not emitted by setText(), so writing the regrouped digits back cannot call
    // this handler again. The cursor goes to the end because setText() loses its place, and onText
    // gets the regrouped text, not the typed one.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, onText](const QString& typed) {
        const QString shown = regroupMoney(typed);
        if (shown != typed) {
            edit->setText(shown);
            edit->setCursorPosition(int(shown.size()));
        }
        onText(shown);
    });
    return edit;
}

QWidget* floatingAddButton(QWidget* parent, std::function<void()> onTap)
{
    QAbstractButton* button = kit::floatingButton(parent, glyph::plus, std::move(onTap), 24);
    button->setObjectName(QStringLiteral("addFab"));
    return button;
}

QWidget* sideBySide(QWidget* a, int aShare, QWidget* b, int bShare, int gap)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(gap);
    // A share of 0 gives a widget no stretch, so the spare width goes to the other one. A null b
    // is left out, which lets callers pass an optional widget.
    h->addWidget(a, aShare, Qt::AlignTop);
    if (b) h->addWidget(b, bShare, Qt::AlignTop);
    return row;
}

ThumbCache& ThumbCache::instance()
{
    // Never deleted on purpose of lifetime: a static object would destroy its pixmaps at exit,
    // after QGuiApplication is gone.
    static ThumbCache* cache = new ThumbCache;
    return *cache;
}

ThumbCache::ThumbCache() { pixmaps_.setMaxCost(kKeptKiB); }

std::optional<QPixmap> ThumbCache::get(const QString& url)
{
    if (url.isEmpty()) return std::nullopt;
    if (const QPixmap* kept = pixmaps_.object(url)) return *kept;
    if (asked_.contains(url)) return std::nullopt;
    // An address is marked before its request starts, so repaints during the load do not ask
    // again. Emptying the full set also forgets loads still running; those may then be requested
    // twice.
    constexpr qsizetype kAskedKept = 2000;
    if (asked_.size() >= kAskedKept) asked_.clear();
    asked_.insert(url);
    QNetworkReply* reply = kit::requestImage(QUrl(kit::imageUrlOf(url, true)));
    if (!reply) return std::nullopt;
    QPointer<ThumbCache> self(this);
    QObject::connect(reply, &QNetworkReply::finished, this, [self, reply, url] {
        // deleteLater() deletes only once control is back in the event loop, so take() can still
        // use the reply up to its first suspension.
        reply->deleteLater();
        if (self) self->take(reply, url);
    });
    return std::nullopt;
}

QCoro::Task<> ThumbCache::take(QNetworkReply* reply, QString url)
{
    QPointer<ThumbCache> self(this);
    auto decoding = kit::imageOf(reply);
    const QImage image = co_await std::move(decoding);
    // A picture that failed to decode leaves its address in asked_, which keeps every repaint from
    // requesting it again.
    if (!self || image.isNull()) co_return;
    // insert() hands the pixmap to the cache, which deletes it at once when its cost is above the
    // maximum. The pointer must not be used after that call.
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    // The cost is the decoded size in KiB, at least 1: a 256 x 256 picture of 32 bits costs 256,
    // so 256 of them fill kKeptKiB.
    const qint64 kib = std::max<qint64>(1, qint64(pixmap->width()) * pixmap->height() * std::max(1, pixmap->depth()) / 8 / 1024);
    asked_.remove(url);
    // One too large for the whole cache is not kept (and not asked again).
    if (!pixmaps_.insert(url, pixmap, qsizetype(std::min<qint64>(kib, std::numeric_limits<int>::max())))) {
        asked_.insert(url);
        co_return;
    }
    Q_EMIT loaded();
}

void paintThumb(QPainter& p, const QRectF& box, const QString& imageUrl, const QString& name, qreal radius)
{
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    const std::optional<QPixmap> pixmap = ThumbCache::instance().get(imageUrl);
    if (pixmap && !pixmap->isNull()) {
        // Fills the box and lets the clip cut the overhang: a 400 x 200 picture in a 40 x 40 box
        // becomes 80 x 40 and starts 20 left of the box.
        const QSizeF scaled = QSizeF(pixmap->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(target, *pixmap, QRectF(pixmap->rect()));
    } else {
        const kit::LetterTileColors c = kit::letterTileColors(name);
        p.fillRect(box, c.background);
        QFont f = p.font();
        f.setPixelSize(int(box.height() * 0.45));
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(c.letter);
        kit::drawText(p, box, Qt::AlignCenter, kit::letterTileLetter(name));
    }
    p.restore();
}

}  // namespace catalog::ui
