/*
 * Shows an order's generated bouquets as a card of panels, from which a recipe can be edited, a
 * picture enlarged or a bouquet assembled. The card loads the records and rebuilds its panels
 * whenever they or the assembling state change. Editing opens a GeneratedRecipeEditor on a copy of
 * the record: its GeneratedRecipe holds the lines and the price, and the widgets are rebuilt from
 * it after each change. A save closes the editor with true, which makes the card load again.
 * Coroutines check a QPointer after a wait before they touch their widget, since it may be gone by
 * then.
 */
#include "bouquets/generated_bouquets.h"

#include "bouquets/bouquets_ui.h"
#include "bouquets/listing_editor.h"
#include "bouquets/stem_picker.h"

#include "core/translations.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "kit/style.h"
#include "kit/button.h"
#include "kit/image_url.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "shell/home_shell_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace bouquets {

using ui::t;

namespace {

constexpr QRgb kPink = 0xFFE91E63;
constexpr QRgb kGreen = 0xFF388E3C;
constexpr QRgb kGrey = 0xFF667085;

QString idOf(const QJsonObject& record) { return core::jsonText(record.value(QLatin1String("id"))); }

// Null, missing and non-string values all come back as an empty string, so callers can leave out
// an optional part with a plain isEmpty() test.
QString textField(const QJsonObject& record, const char* key)
{
    const QJsonValue v = record.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The full picture, fitted; the wheel zooms, dragging pans, a click closes.
class ZoomImage : public kit::ImageView {
public:
    explicit ZoomImage(const QString& url) : kit::ImageView(0)
    {
        setObjectName(QStringLiteral("previewImage"));
        setSource(url);
        setMinimumSize(320, 360);
        setCursor(Qt::OpenHandCursor);
    }
    qreal zoom() const { return zoom_; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Until the picture has loaded there is no image size to divide by, so the base class
        // paints, with paintFallback() supplying the placeholder.
        if (state() != State::Loaded) {
            kit::ImageView::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage img = image();
        // The smaller ratio keeps the whole picture visible. A 1440×720 picture in a 720×720 view
        // gets min(0.5, 1) = 0.5, is drawn 720×360 and starts 180 pixels down. At zoom 2 it is
        // 1440×720 and starts at -360, so the middle stays centred until offset_ shifts it.
        const qreal fit = std::min(width() / qreal(img.width()), height() / qreal(img.height()));
        const QSizeF size = QSizeF(img.size()) * fit * zoom_;
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2) + offset_, size);
        p.drawImage(target, img);
    }
    void paintFallback(QPainter& painter, const QRectF& box) override
    {
        painter.fillRect(box, QColor(0xF1, 0xF3, 0xF6));
        kit::paintIcon(painter, box, ui::glyph::imageOff, 48, QColor(0x98, 0xA2, 0xB3));
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // The two factors are inverses, so a step in and a step out cancel. The range is 1 to 6:
        // eight steps in from 1 reach about 5.96, and the ninth would give 7.45 and is cut to 6.
        zoom_ = std::clamp(zoom_ * (event->angleDelta().y() > 0 ? 1.25 : 0.8), 1.0, 6.0);
        // Back at the fitted size panning is off, so a leftover offset would leave the picture off
        // centre with no way to drag it back.
        if (zoom_ == 1.0) offset_ = {};
        update();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        press_ = event->position();
        last_ = press_;
        moved_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton)) return;
        const QPointF d = event->position() - last_;
        last_ = event->position();
        // Distance is measured from the press, not from the last move, so a slow drag counts too.
        // Moving by 2 and 2 makes 4 and is still a click; 3 and 2 makes 5 and is a drag. The flag
        // stays set until the next press, even if the pointer returns to where it began.
        if ((event->position() - press_).manhattanLength() > 4) moved_ = true;
        // At the fitted size a drag moves nothing, but it has already set moved_, so letting go
        // does not close the preview.
        if (zoom_ > 1.0) {
            offset_ += d;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (!moved_) kit::Navigator::popFrom(this);
    }

private:
    qreal zoom_ = 1.0;
    QPointF offset_;
    QPointF press_, last_;
    bool moved_ = false;
};

// "label: text" in a bordered box.
QWidget* note(const QString& label, const QString& text, const QColor& background)
{
    auto* box = new ui::Box({.fill = background, .border = QColor(0xE4, 0xE7, 0xEC), .radius = 8});
    box->setObjectName(QStringLiteral("note"));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(8, 8, 8, 8);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    QLabel* head = ui::label(label + core::colon(), 14, 600);
    head->setAlignment(Qt::AlignTop);
    // The heading stays beside the first line when the text, which takes the remaining width,
    // wraps over several.
    row->addWidget(head, 0, Qt::AlignTop);
    row->addWidget(ui::label(text, 14, 400, 0xFF101828, true), 1);
    l->addLayout(row);
    return box;
}

}  // namespace

// ---- The recipe being edited --------------------------------------------------

GeneratedRecipe::GeneratedRecipe(const QJsonObject& record) : id(idOf(record))
{
    // The lines have to be read before sum() is called below, as it adds up exactly these.
    for (const QJsonValue& v : record.value(QLatin1String("recipe")).toArray()) lines.append(v.toObject());
    const double total = core::asNum(record.value(QLatin1String("priceTotal")));
    priceText = core::groupDigits(total);
    // A stored total that differs from the cost of the parts is taken as a price set by hand. With
    // lines of 3 × 50 and 1 × 20 the sum is 170: a total of 170 keeps following the lines, while
    // 200 is held when quantities change.
    priceEdited = total != sum();
}

// Uses the unit prices recorded on the lines, not current catalog prices. An empty recipe costs 0.
double GeneratedRecipe::sum() const
{
    double s = 0;
    for (const QJsonObject& l : lines)
        s += core::asNum(l.value(QLatin1String("unitPrice"))) * core::asNum(l.value(QLatin1String("quantity")));
    return s;
}

// A price set by hand is read back from its text. Otherwise the sum itself is returned, so the
// formatting of priceText has no influence on the figure that body() sends.
double GeneratedRecipe::effective() const { return priceEdited ? double(core::parseMoneyInput(priceText)) : sum(); }

// Has to run after each change to the lines, or priceText would show the cost from before it. A
// price set by hand is left alone.
void GeneratedRecipe::changed()
{
    if (!priceEdited) priceText = core::groupDigits(sum());
}

void GeneratedRecipe::plus(int index)
{
    if (index < 0 || index >= lines.size()) return;
    lines[index].insert(QStringLiteral("quantity"), core::asNum(lines[index].value(QLatin1String("quantity"))) + 1);
    changed();
}

// Takes one off only while the quantity is above 1, so a line is never emptied this way; dropping
// it is the job of remove(). A quantity of 1 stays 1, and 1.5 becomes 0.5.
void GeneratedRecipe::minus(int index)
{
    if (index < 0 || index >= lines.size()) return;
    const double q = core::asNum(lines[index].value(QLatin1String("quantity")));
    if (q > 1) lines[index].insert(QStringLiteral("quantity"), q - 1);
    changed();
}

void GeneratedRecipe::remove(int index)
{
    if (index < 0 || index >= lines.size()) return;
    lines.removeAt(index);
    changed();
}

// A variant occurs once per pick at most as a new line: if one with the same variantId exists, its
// quantity grows by 1 and its recorded unit price stays, even if the item's price differs by now.
void GeneratedRecipe::add(const core::Item& item)
{
    for (QJsonObject& l : lines) {
        if (core::jsonText(l.value(QLatin1String("variantId"))) == item.variantId) {
            l.insert(QStringLiteral("quantity"), core::asNum(l.value(QLatin1String("quantity"))) + 1);
            changed();
            return;
        }
    }
    // The new line uses the same keys as the lines read from the record, because sum(),
    // inRecipe(), body() and the editor's rows look them up by name. Absent optional values are
    // written as JSON null.
    lines.append(QJsonObject{{QStringLiteral("variantId"), item.variantId},
                             {QStringLiteral("productName"), item.name},
                             {QStringLiteral("variantName"), item.variantName ? QJsonValue(*item.variantName) : QJsonValue(QJsonValue::Null)},
                             {QStringLiteral("color"), QJsonValue(QJsonValue::Null)},
                             {QStringLiteral("quantity"), 1},
                             {QStringLiteral("isService"), item.isService},
                             {QStringLiteral("unitPrice"), item.price},
                             {QStringLiteral("imageUrl"), item.imageUrl ? QJsonValue(*item.imageUrl) : QJsonValue(QJsonValue::Null)}});
    changed();
}

// Marks the price as set by hand from the first keystroke and returns the text regrouped, so the
// caller can put the normalised form back into its field. The price then stays put until
// resetToCost(), even if the typed figure happens to equal the sum.
QString GeneratedRecipe::typePrice(const QString& text)
{
    priceEdited = true;
    priceText = core::groupDigits(double(core::parseMoneyInput(text)));
    return priceText;
}

void GeneratedRecipe::resetToCost()
{
    // The flag must be cleared first, since changed() leaves the text alone while it is set.
    priceEdited = false;
    changed();
}

QHash<QString, int> GeneratedRecipe::inRecipe() const
{
    QHash<QString, int> out;
    for (const QJsonObject& l : lines) {
        const double q = core::asNum(l.value(QLatin1String("quantity")));
        // Fractions are cut towards zero, so 2.7 counts as 2. The bound keeps the value within the
        // range of int, as converting a larger double would be undefined; anything beyond it, and
        // NaN, counts as 0.
        out.insert(core::jsonText(l.value(QLatin1String("variantId"))), std::abs(q) < 2e9 ? int(std::trunc(q)) : 0);
    }
    return out;
}

// Sends just the variant and quantity of each line, without names or unit prices, together with
// the effective total. That total is always included, also when it simply equals the sum.
QJsonObject GeneratedRecipe::body() const
{
    QJsonArray components;
    for (const QJsonObject& l : lines)
        components.append(QJsonObject{{QStringLiteral("variantId"), l.value(QLatin1String("variantId"))},
                                      {QStringLiteral("quantity"), core::asNum(l.value(QLatin1String("quantity")))}});
    return QJsonObject{{QStringLiteral("components"), components}, {QStringLiteral("priceTotal"), effective()}};
}

// ---- The recipe editor --------------------------------------------------------

GeneratedRecipeEditor::GeneratedRecipeEditor(const QJsonObject& record, QWidget* parent) : QWidget(parent), recipe_(record)
{
    setObjectName(QStringLiteral("generatedRecipeEditor"));
    // Cancelling passes nullopt, which pops the route with an invalid QVariant; a save passes
    // true. GeneratedBouquetsCard::edit() reloads on true alone, so the difference has to survive
    // the conversion.
    close = [this](std::optional<bool> result) { kit::Navigator::popFrom(this, result ? QVariant(*result) : QVariant()); };
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    auto* bar = new shell::ShellAppBar(t("fl_edit_composition"));
    bar->setAutoBack(true);
    root_->addWidget(bar);
    // The price field is made once and outlives each redraw, while the other controls of the form
    // are built anew. redraw() moves it from the old body into the next one.
    price_ = new QLineEdit(this);
    price_->setObjectName(QStringLiteral("priceTotal"));
    price_->setMinimumHeight(44);
    price_->setInputMethodHints(Qt::ImhDigitsOnly);
    price_->setText(recipe_.priceText);
    connect(price_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString wanted = recipe_.typePrice(text);
        // textEdited is emitted for the user's typing and not for setText(), so writing the
        // regrouped text back does not call this handler again. The cursor is then put at the end,
        // behind any separators that were added.
        if (wanted != text) {
            price_->setText(wanted);
            price_->setCursorPosition(int(wanted.size()));
        }
        redraw();
    });
    QPointer<GeneratedRecipeEditor> self(this);
    // The lambda captures nothing and takes the pointer as a parameter, because parameters are
    // copied into the coroutine's frame while captures would die with the temporary lambda at the
    // first wait. The set read here is what add() later hands to the picker for exclusion.
    ui::run(this, [](QPointer<GeneratedRecipeEditor> self) -> QCoro::Task<> {
        auto reading = compositeProductIds();
        QSet<QString> ids = co_await reading;
        if (self) self->exclude_ = std::move(ids);
    }(self));
    redraw();
}

void GeneratedRecipeEditor::redraw()
{
    if (body_) {
        // The field is a child of the old body, so it must be moved out before that body is
        // deleted or it would be destroyed along with it.
        price_->setParent(this);
        price_->hide();
        body_->hide();
        // Deletion is deferred because redraw() is often called from the click of a button inside
        // this very body, which has to live until its handler returns. Hiding it first keeps the
        // old rows from showing beside the new ones.
        body_->deleteLater();
    }
    const bool focused = price_->hasFocus();
    // setText() moves the cursor to the end, so it is called only when the text really differs;
    // otherwise editing in the middle of the number would be disturbed by each redraw.
    if (price_->text() != recipe_.priceText) price_->setText(recipe_.priceText);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    for (int i = 0; i < recipe_.lines.size(); ++i) {
        const QJsonObject& line = recipe_.lines.at(i);
        auto* card = new ui::Box({});
        card->setObjectName(QStringLiteral("generatedLine"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 6, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::label(core::jsonText(line.value(QLatin1String("productName"))), 15, 600));
        texts->addWidget(ui::label(ui::money(core::asNum(line.value(QLatin1String("unitPrice"))) *
                                             core::asNum(line.value(QLatin1String("quantity")))),
                                   13, 400, kGrey));
        row->addLayout(texts, 1);
        // The closures hold the row's index, which stays right only because every change is
        // followed by a redraw that builds all rows with fresh indexes. The delete button below
        // relies on the same rule.
        row->addWidget(ui::stepper(core::formatQty(core::asNum(line.value(QLatin1String("quantity")))),
                                   [this, i] { recipe_.minus(i); redraw(); }, [this, i] { recipe_.plus(i); redraw(); }));
        QToolButton* del = ui::iconButton(ui::glyph::trash, t("delete"), 0xFFF04438, 18);
        del->setObjectName(QStringLiteral("removeLine"));
        connect(del, &QToolButton::clicked, this, [this, i] {
            recipe_.remove(i);
            redraw();
        });
        row->addWidget(del);
        col->addWidget(card);
    }
    auto* add = new kit::KitButton(kit::KitButton::Kind::Outlined, t("add_stem"), [this] { this->add(); }, ui::glyph::plus);
    add->setObjectName(QStringLiteral("addStem"));
    add->setMinHeight(44);
    col->addWidget(add);
    col->addSpacing(4);
    auto* cost = new QHBoxLayout;
    cost->addWidget(ui::label(t("fl_components_cost"), 14, 400, kGrey), 1);
    QLabel* sum = ui::label(ui::money(recipe_.sum()), 14, 600);
    sum->setObjectName(QStringLiteral("componentsCost"));
    cost->addWidget(sum);
    col->addLayout(cost);
    col->addSpacing(4);
    col->addWidget(ui::label(t("total"), 14, 600));
    // The field was hidden by hand when it left the old body, and a layout does not undo that, so
    // it has to be shown again explicitly.
    price_->show();
    col->addWidget(price_);
    // The reset is offered only where it would change the amount. A typed price equal to the sum
    // shows no button, though it still counts as set by hand and no longer follows the lines.
    if (recipe_.priceEdited && recipe_.effective() != recipe_.sum()) {
        auto* reset = new QPushButton(t("fl_reset_to_cost"));
        reset->setObjectName(QStringLiteral("resetToCost"));
        kit::setButtonKind(reset, kit::ButtonKind::text);
        connect(reset, &QPushButton::clicked, this, [this] {
            recipe_.resetToCost();
            redraw();
        });
        auto* r = new QHBoxLayout;
        r->addWidget(reset);
        r->addStretch(1);
        col->addLayout(r);
    }
    col->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Leaves through close without touching the card's record: the edits live in recipe_, which
    // goes away with the editor.
    auto* cancel = new kit::KitButton(kit::KitButton::Kind::Outlined, t("cancel"), [this] { close(std::nullopt); });
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* saveButton = new kit::KitButton(kit::KitButton::Kind::Filled, t("save"), [this] { save(); });
    saveButton->setObjectName(QStringLiteral("save"));
    // An empty recipe cannot be saved, and during a save the button is off; save() tests the same
    // two conditions again.
    saveButton->setEnabled(!saving_ && !recipe_.lines.isEmpty());
    buttons->addWidget(cancel, 1);
    buttons->addWidget(saveButton, 1);
    col->addLayout(buttons);
    col->addStretch(1);
    body_ = ui::scrolling(content);
    root_->addWidget(body_, 1);
    if (focused) price_->setFocus();
}

// Opens the picker with the excluded ids and the quantities already in the recipe, then adds the
// chosen item as one more piece.
void GeneratedRecipeEditor::add()
{
    ui::run(this, [](QPointer<GeneratedRecipeEditor> self) -> QCoro::Task<> {
        auto picking = StemPicker::pick(self, self->exclude_, self->recipe_.inRecipe());
        const core::ItemPtr item = co_await picking;
        // A null item means nothing was picked, and the editor itself may have been closed while
        // the picker was open. In both cases the recipe is left as it is.
        if (!self || !item) co_return;
        self->recipe_.add(*item);
        self->redraw();
    }(QPointer<GeneratedRecipeEditor>(this)));
}

void GeneratedRecipeEditor::save()
{
    // The flag stops a second request while the first is under way. It is set at the start of
    // doSave() and cleared again when that fails with an ApiException; after a success the editor
    // closes instead.
    if (saving_ || recipe_.lines.isEmpty()) return;
    ui::run(this, doSave());
}

QCoro::Task<> GeneratedRecipeEditor::doSave()
{
    QPointer<GeneratedRecipeEditor> self(this);
    saving_ = true;
    // Redrawn before the request goes out, so that the save button is already disabled while the
    // answer is awaited.
    redraw();
    try {
        const QString path = QStringLiteral("/generated-bouquets/") + core::pathSegment(recipe_.id) + QStringLiteral("/recipe");
        const QJsonObject body = recipe_.body();
        auto request = core::Api::instance().patch(path, body, false);
        const QJsonValue answer = co_await request;
        if (!self) co_return;
        // The answer may report that the bouquet's picture was cleared by the new recipe, and the
        // user is then told so instead of seeing the usual saved message. An answer that is not an
        // object counts as not cleared.
        const bool cleared = answer.isObject() && answer.toObject().value(QLatin1String("imageCleared")).toBool();
        ui::toast(this, cleared ? t("fl_image_cleared") : t("saved"));
        close(true);
    } catch (const core::ApiException& e) {
        // The editor may have been closed before the request failed, so the pointer is tested here
        // too, ahead of any member access. If it is still open, the recipe keeps its edits and the
        // button comes back for another try.
        if (!self) co_return;
        saving_ = false;
        redraw();
        ui::toast(this, ui::errorText(e), true);
    }
}

// ---- The card -----------------------------------------------------------------

GeneratedBouquetsCard::GeneratedBouquetsCard(QString orderId, QWidget* parent) : QWidget(parent), orderId_(std::move(orderId))
{
    setObjectName(QStringLiteral("generatedBouquetsCard"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // Nothing has been loaded at this point, so the first drawing adds no panels and the card
    // stays blank until load() brings some.
    redraw();
    ui::run(this, load());
}

QCoro::Task<> GeneratedBouquetsCard::load()
{
    QPointer<GeneratedBouquetsCard> self(this);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/generated-bouquets/by-order/") + core::pathSegment(orderId_));
        const QJsonValue answer = co_await request;
        if (!self) co_return;
        // The list is replaced only after an answer has arrived, so a failed reload leaves the
        // panels that were there before. An answer that is not an array reads as an empty list and
        // clears the card.
        bouquets_.clear();
        for (const QJsonValue& v : answer.toArray()) bouquets_.append(v.toObject());
        redraw();
    } catch (const core::ApiException&) {
        // Nothing is shown for a failed load.
    }
}

void GeneratedBouquetsCard::assemble(const QJsonObject& bouquet)
{
    // One assembly at a time for the whole card, not one per bouquet: while an id is held, further
    // calls to this method and to edit() return at once.
    if (assemblingId_) return;
    ui::run(this, doAssemble(bouquet));
}

// The bouquet is taken by value because the coroutine outlives the call. The caller's object
// belongs to a button closure, and the redraw below schedules that button for deletion.
QCoro::Task<> GeneratedBouquetsCard::doAssemble(QJsonObject bouquet)
{
    QPointer<GeneratedBouquetsCard> self(this);
    assemblingId_ = idOf(bouquet);
    redraw();
    const QString location = core::Session::instance().locationId();
    // Without a selected location the body stays an empty object rather than carrying an empty
    // locationId.
    const QJsonObject body = location.isEmpty() ? QJsonObject() : QJsonObject{{QStringLiteral("locationId"), location}};
    try {
        const QString path = QStringLiteral("/generated-bouquets/") + core::pathSegment(idOf(bouquet)) + QStringLiteral("/assemble");
        const core::PostOptions now{.queue = false};
        auto request = core::Api::instance().post(path, body, now);
        co_await request;
        // Synced before the pointer is tested, so the local store is brought up to date even if
        // the card was closed during the request.
        core::Store::instance().sync();
        if (self) {
            ui::toast(this, t("fl_assembled_ok"));
            auto reload = load();
            // assemblingId_ is still set during this reload, so the spinner keeps turning and the
            // buttons stay inert until the new status has been read. The final redraw then
            // releases them, after a failure as well.
            co_await std::move(reload);
        }
    } catch (const core::ApiException& e) {
        if (self) ui::toast(this, ui::errorText(e), true);
    }
    if (!self) co_return;
    assemblingId_.reset();
    redraw();
}

void GeneratedBouquetsCard::edit(const QJsonObject& bouquet)
{
    if (assemblingId_) return;
    auto* editor = new GeneratedRecipeEditor(bouquet);
    // The route's result arrives when the editor closes. Cancelling gives an invalid QVariant,
    // which does not equal true, so the records are fetched again only after a save.
    ui::run(this, [](QPointer<GeneratedBouquetsCard> self, QWidget* editor) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, editor, kit::AppRoute::formWidth);
        const QVariant result = co_await std::move(pushed);
        if (self && result == QVariant(true)) ui::run(self, self->load());
    }(QPointer<GeneratedBouquetsCard>(this), editor));
}

void GeneratedBouquetsCard::preview(const QString& imageUrl)
{
    auto* image = new ZoomImage(kit::imageUrlOf(imageUrl));
    kit::ModalRoute::Options options;
    options.width = 720;
    options.topSpace = 48;
    ui::run(this, [](QPointer<GeneratedBouquetsCard> self, QWidget* image, kit::ModalRoute::Options options) -> QCoro::Task<> {
        auto shown = kit::showAppDialog(self, image, options);
        co_await std::move(shown);
    }(QPointer<GeneratedBouquetsCard>(this), image, options));
}

// Builds one bouquet's panel from its record: header with status, picture and texts, recipe lines,
// optional notes, then either the assembled line or the two action buttons. It reads the card's
// assemblingId_, so it has to be built again whenever that changes.
QWidget* GeneratedBouquetsCard::panel(const QJsonObject& b)
{
    auto* box = new ui::Box({.fill = QColor(0xFD, 0xF2, 0xF6), .border = QColor(0xF8, 0xBB, 0xD0), .radius = 12});
    box->setObjectName(QStringLiteral("generatedBouquet"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);

    const QString status = textField(b, "status");
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(ui::iconLabel(ui::glyph::sparkles, 16, kPink));
    header->addWidget(ui::label(t("fl_ai_recipe"), 15, 700), 1);
    // Any status other than assembled and ordered, including a missing one, is shown as generated.
    // Further down only assembled matters: every other status gets the buttons.
    const QString statusText = status == QLatin1String("assembled") ? t("fl_gb_assembled")
                               : status == QLatin1String("ordered")  ? t("fl_gb_ordered")
                                                                     : t("fl_gb_generated");
    auto* pill = new ui::Box({.fill = Qt::white, .border = QColor::fromRgba(kPink), .radius = 6});
    auto* pl = new QHBoxLayout(pill);
    pl->setContentsMargins(8, 2, 8, 2);
    QLabel* statusLabel = ui::label(statusText, 12, 500, kPink);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    pl->addWidget(statusLabel);
    header->addWidget(pill);
    col->addLayout(header);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(12);
    const QString image = textField(b, "imageUrl");
    QWidget* picture;
    if (!image.isEmpty()) {
        auto* pic = new ui::Picture(image, false, 8, {.ground = QColor(0xF1, 0xF3, 0xF6), .icon = ui::glyph::imageOff});
        auto* tap = new ui::Box({.fill = Qt::transparent, .border = Qt::transparent, .radius = 8}, [this, image] { preview(image); });
        auto* l = new QVBoxLayout(tap);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(pic);
        // The picture fills the Box around it and would receive the clicks itself, so it is made
        // transparent to the mouse and the Box can run the preview.
        pic->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture = tap;
    } else {
        picture = new ui::Picture(QString(), false, 8, {.ground = Qt::white, .icon = ui::glyph::image, .iconSize = 36,
                                                         .iconColor = QColor(0xF4, 0x8F, 0xB1)});
    }
    picture->setObjectName(QStringLiteral("generatedPicture"));
    picture->setFixedSize(96, 120);
    facts->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::label(textField(b, "name"), 15, 600, 0xFF101828, true));
    const QString description = textField(b, "description");
    if (!description.isEmpty()) texts->addWidget(ui::label(description, 14, 400, kGrey, true));
    texts->addSpacing(4);
    // Shows the order's budget and the bouquet's total side by side, separated by a dot.
    QLabel* budget = ui::label(t("fl_budget") + core::colon() + ui::money(core::asNum(b.value(QLatin1String("budget")))) +
                                   QStringLiteral(" · ") + ui::money(core::asNum(b.value(QLatin1String("priceTotal")))),
                               14, 400, kGrey, true);
    budget->setObjectName(QStringLiteral("budgetLine"));
    texts->addWidget(budget);
    texts->addStretch(1);
    facts->addLayout(texts, 1);
    col->addLayout(facts);

    for (const QJsonValue& v : b.value(QLatin1String("recipe")).toArray()) {
        const QJsonObject line = v.toObject();
        QString name = core::jsonText(line.value(QLatin1String("productName")));
        const QJsonValue color = line.value(QLatin1String("color"));
        if (color.isString() && !color.toString().isEmpty()) name += QStringLiteral(" · ") + color.toString();
        auto* row = new QHBoxLayout;
        QLabel* n = ui::label(name, 14);
        n->setObjectName(QStringLiteral("recipeLineName"));
        row->addWidget(n, 1);
        QLabel* qty = ui::label(core::formatQty(core::asNum(line.value(QLatin1String("quantity")))), 14, 600);
        qty->setObjectName(QStringLiteral("recipeLineQty"));
        row->addWidget(qty);
        col->addLayout(row);
    }
    const QString florist = textField(b, "floristNote");
    if (!florist.isEmpty()) col->addWidget(note(t("fl_florist_note"), florist, Qt::white));
    const QString card = textField(b, "cardText");
    if (!card.isEmpty()) col->addWidget(note(t("card_text"), card, QColor(0xFF, 0xF8, 0xE1)));

    if (status == QLatin1String("assembled")) {
        auto* done = new QHBoxLayout;
        done->setSpacing(6);
        done->addWidget(ui::iconLabel(ui::glyph::circleCheck, 16, kGreen));
        QLabel* ok = ui::label(t("fl_assembled_ok"), 14, 600, kGreen);
        ok->setObjectName(QStringLiteral("assembledLine"));
        done->addWidget(ok, 1);
        col->addLayout(done);
    } else {
        const bool idle = !assemblingId_;
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        // While an assembly runs, both buttons of each unfinished panel get an empty callback. The
        // closures copy the record, since load() replaces the list it came from.
        auto* editButton = new kit::KitButton(kit::KitButton::Kind::Outlined, t("fl_edit_composition"),
                                              idle ? std::function<void()>([this, b] { edit(b); }) : std::function<void()>(),
                                              ui::glyph::pencil);
        editButton->setObjectName(QStringLiteral("editComposition"));
        editButton->setMinHeight(44);
        // An empty optional never equals an id, so with no assembly running this is false for each
        // panel. Only the bouquet being assembled swaps its caption for the spinner.
        const bool mine = assemblingId_ == idOf(b);
        auto* assembleButton = new kit::KitButton(kit::KitButton::Kind::Filled, mine ? QString() : t("assemble"),
                                                  idle ? std::function<void()>([this, b] { assemble(b); }) : std::function<void()>());
        assembleButton->setObjectName(QStringLiteral("assemble"));
        assembleButton->setMinHeight(44);
        if (mine) {
            auto* ring = new QHBoxLayout(assembleButton);
            ring->addWidget(new kit::Spinner(Qt::white, 20, 2), 0, Qt::AlignCenter);
        }
        buttons->addWidget(editButton, 1);
        buttons->addWidget(assembleButton, 1);
        col->addLayout(buttons);
    }
    return box;
}

void GeneratedBouquetsCard::redraw()
{
    // takeAt() hands the layout item to the caller, which therefore deletes it here. The widget is
    // a separate object and is deleted later, because this may run from a click on one of its own
    // buttons; hiding it avoids a moment with old and new panels together.
    while (QLayoutItem* item = root_->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    for (const QJsonObject& b : std::as_const(bouquets_)) {
        auto* holder = new QWidget;
        auto* l = new QVBoxLayout(holder);
        // The margins sit on each holder and not on the root layout, so a card without bouquets
        // adds no empty padding to the page that embeds it.
        l->setContentsMargins(16, 12, 16, 0);
        l->addWidget(panel(b));
        root_->addWidget(holder);
    }
}

}  // namespace bouquets
