/*
 * Draws the form for one product, new or existing, and writes what the user enters into the
 * ProductEditor's form. The widgets are disposable: redraw() drops the whole body and builds a
 * phone or desktop one from the editor, so input that is not in the form is lost. Text fields
 * write without a redraw, while a choice that other parts depend on redraws. Saving, deleting,
 * photo and quick-add actions run as coroutines that hold the screen by QPointer and show the
 * editor's notice as a toast; saving and deleting also close the page when they succeed.
 */
#include "catalog/product_edit_screen.h"

#include "kit/confirm_dialog.h"
#include "catalog/catalog_ui.h"
#include "core/formatting.h"
#include "core/store_json.h"
#include "core/json_util.h"
#include "kit/photo_strip.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_fields.h"
#include "kit/store_fields_form.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "shell/home_shell_parts.h"
#include "kit/button.h"
#include "kit/layout.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/settings_kit.h"
#include "kit/theme.h"
#include "kit/text_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace catalog {

namespace {

// Null children are skipped, so a builder such as customFields() can return nullptr for a part
// that does not apply and callers can list it without a test.
QWidget* column(const QList<QWidget*>& children, int spacing = 12, QMargins margins = {})
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(margins);
    col->setSpacing(spacing);
    for (QWidget* w : children)
        if (w) col->addWidget(w);
    return box;
}

kit::Panel* panel(const QList<QWidget*>& children)
{
    return new kit::Panel(column(children, 12, QMargins(16, 16, 16, 16)));
}

QToolButton* iconButton(char32_t glyph, const QString& tooltip, std::function<void()> onTap, const QColor& ink = {})
{
    auto* b = new QToolButton;
    // An invalid ink, which is the default argument, means the normal ink colour. Callers pass red
    // for deleting and the accent for adding.
    b->setIcon(kit::icon(glyph, 20, ink.isValid() ? ink : kit::palette::color(kit::palette::ink)));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tooltip);
    b->setFixedSize(44, 44);
    b->setAutoRaise(true);
    QObject::connect(b, &QToolButton::clicked, b, [onTap] { onTap(); });
    return b;
}

// Only gains need a sign added, since formatQty() gets the negative number itself: 3 is shown with
// a plus, 0 without any sign.
QString movementQty(double q) { return (q > 0 ? QStringLiteral("+") : QString()) + core::formatQty(q); }

ListingOpener& listingOpener()
{
    // One opener for the whole program, empty until setListingOpener() is called. As a
    // function-local static it is created on first use, so it can be set at any point of the
    // start-up.
    static ListingOpener opener;
    return opener;
}

// A row of the usage card that opens what it names: by a click, Enter or
// the space bar.
class UsageLinkRow : public QWidget {
public:
    // The row takes over content through its layout. StrongFocus lets the row be reached by Tab as
    // well as by a click; without it the key handler below would not get any keys.
    UsageLinkRow(QWidget* content, std::function<void()> onTap) : onTap_(std::move(onTap))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(content);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tap counts on release and only inside the row, so a press can be called off by
        // dragging away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Key_Return is the main key and Key_Enter the one on the number pad. Returning without
        // the base call keeps the event accepted; the base handler would pass it on to the parent.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            onTap_();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

void setListingOpener(ListingOpener opener) { listingOpener() = std::move(opener); }

// The order matters: the editor must exist before the first redraw(), which reads it, and the
// changed signal must be connected before load() starts, so that no change is missed.
ProductEditScreen::ProductEditScreen(std::optional<QString> productId, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("productEditScreen"));
    editor_ = new ProductEditor(std::move(productId), this);
    // An empty result pops the page with an invalid QVariant, which tells the opener that the form
    // was left without a save; true follows a save or a delete. It is a member so that it can be
    // replaced from outside.
    close = [this](std::optional<bool> result) {
        kit::Navigator::popFrom(this, result ? QVariant(*result) : QVariant());
    };
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    connect(editor_, &ProductEditor::changed, this, &ProductEditScreen::redraw);
    redraw();
    // Nothing awaits this task, and dropping a QCoro task does not stop its coroutine. The screen
    // hears about the load only through the changed signal.
    auto load = editor_->load();
    Q_UNUSED(load);
}

ProductEditScreen::~ProductEditScreen()
{
    // A save or delete under way still finishes; its answers show nothing.
    editor_->releaseWhenIdle();
}

void ProductEditScreen::setPcTab(int tab)
{
    // 0 is the main tab and 1 the variants; buildDesktop() treats any other value as the stock
    // tab. The phone form ignores the tab, but it is kept for when the window grows wide again.
    pcTab_ = tab;
    redraw();
}

void ProductEditScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // This must stay the same test as the one in redraw(). If the two differed, each resize would
    // find a mismatch and rebuild the form, taking the focus and the cursor from the field being
    // typed in.
    const bool wide = kit::isPc(this) && !editor_->loading && !editor_->loadError;
    if (wide != desktopForm_) redraw();
}

void ProductEditScreen::run(QCoro::Task<std::optional<Notice>> task)
{
    // The lambda captures nothing because its closure is a temporary that is gone after the first
    // suspension. Parameters are copied or moved into the coroutine's frame, so self and task live
    // on until the end. The QPointer turns null if the screen is destroyed during the wait, and
    // then no toast is shown.
    [](QPointer<ProductEditScreen> self, QCoro::Task<std::optional<Notice>> task) -> QCoro::Task<> {
        const std::optional<Notice> notice = co_await task;
        if (self && notice) ui::show(self, *notice);
    }(QPointer<ProductEditScreen>(this), std::move(task));
}

void ProductEditScreen::save()
{
    // The first use of self needs no test, since a QCoro task starts running at once, inside this
    // call. After each co_await the screen may be gone, and every use from there on comes behind a
    // test.
    [](QPointer<ProductEditScreen> self) -> QCoro::Task<> {
        auto task = self->editor_->save();
        const std::optional<Notice> notice = co_await task;
        if (!self) co_return;
        // A notice means the user has something to read, so the form stays open with its contents.
        // Without one the page closes only if the editor still has saving set; otherwise nothing
        // happens here.
        if (notice)
            ui::show(self, *notice);
        else if (self->editor_->saving)
            self->close(true);
    }(QPointer<ProductEditScreen>(this));
}

void ProductEditScreen::remove()
{
    [](QPointer<ProductEditScreen> self) -> QCoro::Task<> {
        // The confirmation is itself a wait, so self is tested together with the answer, and once
        // more after the editor's own wait. The ending is the same as in save(): a notice keeps
        // the page open, no notice with saving set closes it.
        auto ask = kit::confirm(self, {core::tr(QStringLiteral("delete_product_q")), QString(), QString(), core::tr(QStringLiteral("delete"))}, true);
        const bool yes = co_await ask;
        if (!self || !yes) co_return;
        auto task = self->editor_->remove();
        const std::optional<Notice> notice = co_await task;
        if (!self) co_return;
        if (notice)
            ui::show(self, *notice);
        else if (self->editor_->saving)
            self->close(true);
    }(QPointer<ProductEditScreen>(this));
}

void ProductEditScreen::newBrand()
{
    [](QPointer<ProductEditScreen> self) -> QCoro::Task<> {
        auto ask = ui::askName(self, QStringLiteral("new_brand"));
        const std::optional<QString> name = co_await ask;
        // No name means the dialog was cancelled or left blank. The new brand is made by the
        // editor, and run() shows its notice if there is one.
        if (!self || !name) co_return;
        self->run(self->editor_->addBrand(*name));
    }(QPointer<ProductEditScreen>(this));
}

void ProductEditScreen::newCategory()
{
    // Works like newBrand(): ask, test the screen and the name, then leave the request and its
    // notice to run().
    [](QPointer<ProductEditScreen> self) -> QCoro::Task<> {
        auto ask = ui::askName(self, QStringLiteral("new_category"));
        const std::optional<QString> name = co_await ask;
        if (!self || !name) co_return;
        self->run(self->editor_->addCategory(*name));
    }(QPointer<ProductEditScreen>(this));
}

void ProductEditScreen::aiDescription() { run(editor_->aiDescription()); }

void ProductEditScreen::photoMenu(int index)
{
    // The strip reports a position, which is checked before at() below, since QList::at() must not
    // be called with an index outside the list.
    if (index < 0 || index >= editor_->form.images.size()) return;
    // The photo is named by its address when tapped: the list may change
    // while the menu is open (an earlier delete answered).
    [](QPointer<ProductEditScreen> self, int index, QString address) -> QCoro::Task<> {
        // index and last decide only which entries the menu offers. The action itself goes by the
        // address, because both numbers may be out of date by the time of the choice.
        const int last = int(self->editor_->form.images.size()) - 1;
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("photoMenu"));
        auto* col = new QVBoxLayout(sheet);
        col->setContentsMargins(8, 0, 8, 8);
        // The helper captures by reference, which is fine only because it is used before the first
        // co_await and never kept. The click handler it connects copies sheet and result, since it
        // runs much later.
        const auto entry = [&](const QString& key, const QString& result, bool danger) {
            auto* b = new QPushButton(core::tr(key));
            // The same untranslated word names the button and is the value the menu returns, so it
            // must match the comparisons after the wait.
            b->setObjectName(result);
            kit::setButtonKind(b, kit::ButtonKind::text);
            if (danger) {
                b->setIcon(kit::icon(ui::glyph::trash, 18, kit::palette::color(kit::palette::errorRed)));
                QPalette pal = b->palette();
                pal.setColor(QPalette::ButtonText, kit::palette::color(kit::palette::errorRed));
                b->setPalette(pal);
            }
            QObject::connect(b, &QPushButton::clicked, sheet, [sheet, result] { kit::Navigator::popFrom(sheet, result); });
            col->addWidget(b);
        };
        // The first photo is already the main one and has nothing to its left, and the last has
        // nothing to its right. Of three photos the middle one gets all four entries, the first
        // only right and delete, and a single photo only delete.
        if (index > 0) {
            entry(QStringLiteral("st_photo_main"), QStringLiteral("main"), false);
            entry(QStringLiteral("st_photo_left"), QStringLiteral("left"), false);
        }
        if (index < last) entry(QStringLiteral("st_photo_right"), QStringLiteral("right"), false);
        entry(QStringLiteral("delete"), QStringLiteral("delete"), true);
        auto menu = kit::showAdaptiveModal(self, sheet, false, true);
        // A menu closed without a choice answers with an invalid QVariant, whose text is empty, so
        // nothing is done.
        const QString choice = (co_await menu).toString();
        if (!self || choice.isEmpty()) co_return;
        if (choice == QLatin1String("delete"))
            self->run(self->editor_->removePhoto(address));
        else
            self->run(self->editor_->movePhoto(address, choice == QLatin1String("main")   ? ProductEditor::Move::main
                                                        : choice == QLatin1String("left") ? ProductEditor::Move::left
                                                                                          : ProductEditor::Move::right));
    }(QPointer<ProductEditScreen>(this), index, editor_->form.images.at(index));
}

// ---- Drawing ---------------------------------------------------------------------

void ProductEditScreen::redraw()
{
    // Saved before the old body goes, as the new one starts at the top. The pages for loading and
    // for a load error set scroll_ to null, so across them the last known position is kept.
    if (scroll_) scrollValue_ = scroll_->verticalScrollBar()->value();
    if (body_) {
        // A redraw is often started by a signal from a widget inside this body, such as a switch
        // or a drop-down. Deleting it now would destroy the sender in the middle of its own
        // signal, so it is hidden, taken out of the layout's parent and deleted from the event
        // loop.
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    // The desktop form needs a loaded product, so loading and errors are drawn by buildPhone() at
    // any width. The flag is kept for resizeEvent() to compare with.
    desktopForm_ = kit::isPc(this) && !editor_->loading && !editor_->loadError;
    QWidget* body = desktopForm_ ? buildDesktop() : buildPhone();
    body_ = body;
    root_->addWidget(body);
    // Runs on the finished tree and finds the fields by type, so each redraw has to repeat it, and
    // a new kind of input must be added to makeReadOnly().
    if (editor_->readOnly) makeReadOnly(body);
    if (scroll_) {
        const int value = scrollValue_;
        QPointer<QScrollArea> area = scroll_;
        // The fresh scroll area has no range until its layout has run, and setValue() would be cut
        // down to 0. The queued call comes later from the event loop; by then another redraw may
        // have replaced the area, which the QPointer shows.
        QMetaObject::invokeMethod(this, [area, value] {
            if (area) area->verticalScrollBar()->setValue(value);
        }, Qt::QueuedConnection);
    }
}

void ProductEditScreen::makeReadOnly(QWidget* root)
{
    // Text fields become read-only rather than disabled, so their text can still be selected and
    // copied. The other inputs have no such mode and are disabled.
    for (QLineEdit* e : root->findChildren<QLineEdit*>()) e->setReadOnly(true);
    for (QPlainTextEdit* e : root->findChildren<QPlainTextEdit*>()) e->setReadOnly(true);
    for (QComboBox* c : root->findChildren<QComboBox*>()) c->setEnabled(false);
    for (kit::KitSwitch* s : root->findChildren<kit::KitSwitch*>()) s->setEnabled(false);
    for (QCheckBox* c : root->findChildren<QCheckBox*>()) c->setEnabled(false);
    // Tool buttons cover adding, deleting, barcode and description actions. The exception by
    // object name keeps the way back usable, so that name must not change on its own.
    for (QToolButton* b : root->findChildren<QToolButton*>())
        if (b->objectName() != QLatin1String("backButton")) b->setEnabled(false);
    for (kit::PhotoStrip* s : root->findChildren<kit::PhotoStrip*>()) s->setEnabled(false);
}

QWidget* ProductEditScreen::phoneBar()
{
    const ProductEditor& e = *editor_;
    // A product can have an id and still count as new when the editor has openedAsNew set, so the
    // id alone does not decide the title.
    auto* bar = new shell::ShellAppBar(core::tr(e.productId && !e.openedAsNew ? QStringLiteral("edit_product")
                                                                              : QStringLiteral("new_product")));
    bar->setAutoBack(true);
    // Deleting needs only an id, so a product opened as new but already having one can be deleted
    // too. During a save the button stays visible but disabled.
    if (e.productId && !e.loading && !e.readOnly) {
        auto* del = iconButton(ui::glyph::trash, core::tr(QStringLiteral("delete")), [this] { remove(); },
                               kit::palette::color(kit::palette::errorRed));
        del->setObjectName(QStringLiteral("deleteProduct"));
        del->setEnabled(!e.saving);
        bar->addAction(del);
    }
    return bar;
}

QWidget* ProductEditScreen::buildPhone()
{
    const ProductEditor& e = *editor_;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("productPhoneForm"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(phoneBar());
    // Loading is tested first and the error second; only past both does the form hold something to
    // draw. Each early return clears scroll_, so that redraw() does not try to restore a position
    // on a page without a scroll area.
    if (e.loading) {
        auto* wait = new kit::Spinner(kit::palette::color(kit::palette::accent), 32, 3);
        col->addStretch(1);
        col->addWidget(wait, 0, Qt::AlignCenter);
        col->addStretch(1);
        scroll_ = nullptr;
        return page;
    }
    if (e.loadError) {
        auto* error = ui::plain(*e.loadError);
        error->setObjectName(QStringLiteral("loadError"));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        col->addWidget(error, 1);
        scroll_ = nullptr;
        return page;
    }
    QList<QWidget*> parts;
    parts << photoStrip();
    auto* name = ui::lineEdit(e.form.name);
    name->setObjectName(QStringLiteral("nameField"));
    // Writes straight to the editor's form without a redraw, which would replace the field under
    // the cursor after each letter. The handler reads editor_ when called, so it does not depend
    // on the local reference.
    connect(name, &QLineEdit::textEdited, this, [this](const QString& t) { editor_->form.name = t; });
    parts << ui::captioned(core::tr(QStringLiteral("product_name")), name);
    parts << ui::captioned(core::tr(QStringLiteral("fl_description")), descriptionField(2, 6));
    parts << ui::captioned(core::tr(QStringLiteral("category")), comboWithAdd(QStringLiteral("category")));
    parts << ui::captioned(core::tr(QStringLiteral("brand")), comboWithAdd(QStringLiteral("brand")));
    parts << ui::captioned(core::tr(QStringLiteral("unit")), comboWithAdd(QStringLiteral("unit")));
    // These switches redraw because other parts follow them: a service has no custom fields,
    // initial stock or movements, and variants bring names, photos and the add button with them.
    parts << switchRow(QStringLiteral("active"), e.form.isActive, [this](bool v) { editor_->form.isActive = v; redraw(); });
    parts << switchRow(QStringLiteral("service_no_stock"), e.form.isService, [this](bool v) { editor_->form.isService = v; redraw(); });
    parts << switchRow(QStringLiteral("has_variants"), e.form.hasVariants, [this](bool v) { editor_->form.hasVariants = v; redraw(); });
    parts << customFields(true);
    parts << visibilityCard();
    // One card per variant even when the product has no variants: its price, cost, barcode and SKU
    // live in the first entry of the list, and variantCard() then leaves out the name and the
    // photo.
    for (int i = 0; i < e.form.variants.size(); ++i) parts << variantCard(i);
    if (e.form.hasVariants && !e.readOnly) {
        auto* add = kit::toolbarOutlined(core::tr(QStringLiteral("add_variant")), [this] { editor_->addVariant(); }, ui::glyph::plus);
        add->setObjectName(QStringLiteral("addVariant"));
        parts << add;
    }
    if (e.usage) parts << usageCard();
    // Movements belong to a product that is already stored and keeps stock, so new products and
    // services have no such card.
    if (e.productId && !e.openedAsNew && !e.form.isService) parts << movementsCard();
    if (!e.readOnly) {
        // An empty callback while saving keeps a second tap from starting another save. The label
        // is blanked too, while the desktop button keeps its text.
        auto* saveButton = new kit::KitButton(kit::KitButton::Kind::Filled, e.saving ? QString() : core::tr(QStringLiteral("save")),
                                                e.saving ? std::function<void()>() : [this] { save(); });
        saveButton->setObjectName(QStringLiteral("saveProduct"));
        parts << saveButton;
    }
    auto* content = column(parts, 14, QMargins(16, 16, 16, 24));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll_ = scroll;
    col->addWidget(scroll, 1);
    return page;
}

QWidget* ProductEditScreen::buildDesktop()
{
    const ProductEditor& e = *editor_;
    const bool isNew = !e.productId || e.openedAsNew;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("productDesktopForm"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 16, 24, 0);
    col->setSpacing(12);

    // Breadcrumb and title.
    auto* crumbs = new QHBoxLayout;
    auto* back = new QPushButton(core::tr(QStringLiteral("sk_products")));
    back->setObjectName(QStringLiteral("breadcrumbBack"));
    kit::setButtonKind(back, kit::ButtonKind::text);
    connect(back, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    crumbs->addWidget(back);
    crumbs->addWidget(ui::muted(QStringLiteral("  /  ") + core::tr(isNew ? QStringLiteral("new_product") : QStringLiteral("sk_pe_editing"))));
    crumbs->addStretch(1);
    col->addLayout(crumbs);
    auto* titleRow = new QHBoxLayout;
    // A blank name would leave an empty title line, so the words for a new product are shown
    // instead. The title is not redrawn while the name is typed; it catches up at the next redraw.
    const QString titleText = isNew || e.form.name.trimmed().isEmpty() ? core::tr(QStringLiteral("new_product")) : e.form.name;
    auto* title = new kit::TextLine(titleText, kit::textStyle(kit::TextRole::headlineSmall).font(),
                                      kit::palette::color(kit::palette::ink));
    title->setObjectName(QStringLiteral("titleLine"));
    titleRow->addWidget(title, 1);
    if (e.productId && !e.readOnly) {
        auto* del = iconButton(ui::glyph::trash, core::tr(QStringLiteral("delete")), [this] { remove(); },
                               kit::palette::color(kit::palette::errorRed));
        del->setObjectName(QStringLiteral("deleteProduct"));
        del->setEnabled(!e.saving);
        titleRow->addWidget(del);
    }
    col->addLayout(titleRow);
    // A tab is only a choice of what buildDesktop() draws. Switching redraws from the form, so
    // values typed on one tab are still there after a visit to another.
    auto* tabs = new kit::ChipTabs({core::tr(QStringLiteral("sk_pe_main")), core::tr(QStringLiteral("sk_pe_variants")),
                                      core::tr(QStringLiteral("sk_pe_stock"))},
                                     pcTab_, [this](int i) { setPcTab(i); });
    tabs->setObjectName(QStringLiteral("editorTabs"));
    col->addWidget(tabs);

    QList<QWidget*> parts;
    if (pcTab_ == 0) {
        // Main panel: the picture and the photo strip beside the fields.
        auto* picture = new QWidget;
        auto* picCol = new QVBoxLayout(picture);
        picCol->setContentsMargins(0, 0, 0, 0);
        // The form must hold at least one variant here: first() may not be called on an empty
        // list. variantCard() helps to keep this by offering removal only from two variants up.
        const VariantForm& first = e.form.variants.first();
        QString url = !e.form.images.isEmpty() ? e.form.images.first() : first.image.value_or(QString());
        QWidget* pic = nullptr;
        // The big picture is the product's first photo, else the first variant's. A photo still
        // waiting to be sent is used only when there is neither, and is decoded from its bytes as
        // it has no address yet.
        if (e.form.images.isEmpty() && !first.image && !e.form.pendingPhotos.isEmpty()) {
            auto* label = new kit::PlainLabel;
            QPixmap pixmap;
            pixmap.loadFromData(e.form.pendingPhotos.first().bytes);
            // Scaled to cover the square, not to fit in it: a 400 x 300 photo becomes about 267 x
            // 200, and the label's fixed size cuts off the rest.
            label->setPixmap(pixmap.scaled(200, 200, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            label->setFixedSize(200, 200);
            pic = label;
        } else {
            auto* thumb = new kit::ProductThumb(url, e.form.name, 12);
            thumb->setFixedSize(200, 200);
            pic = thumb;
        }
        picCol->addWidget(pic);
        picCol->addWidget(photoStrip());
        picCol->addStretch(1);
        picture->setFixedWidth(200);

        // Used only to fill the fields while they are built. The handlers below look up first()
        // each time instead of keeping this pointer, which would dangle once the list of variants
        // moves its storage.
        VariantForm* v0 = &editor_->form.variants.first();
        auto* name = ui::lineEdit(e.form.name);
        name->setObjectName(QStringLiteral("nameField"));
        connect(name, &QLineEdit::textEdited, this, [this](const QString& t) { editor_->form.name = t; });
        auto* sku = ui::lineEdit(v0->sku);
        connect(sku, &QLineEdit::textEdited, this, [this](const QString& t) { editor_->form.variants.first().sku = t; });
        auto* barcode = ui::lineEdit(v0->barcode);
        barcode->setObjectName(QStringLiteral("barcodeField"));
        barcode->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(barcode, &QLineEdit::textEdited, this, [this](const QString& t) { editor_->form.variants.first().barcode = t; });
        // A program change to the form does not reach an existing field, so the redraw is what
        // makes the new barcode visible.
        auto* generate = iconButton(ui::glyph::barcode, core::tr(QStringLiteral("generate_barcode")), [this] {
            editor_->form.variants.first().barcode = editor_->newBarcode();
            redraw();
        });
        generate->setObjectName(QStringLiteral("generateBarcode"));
        auto* price = ui::moneyField(v0->price, [this](const QString& t) { editor_->form.variants.first().price = t; });
        price->setObjectName(QStringLiteral("priceField"));
        QList<QWidget*> fields{
            ui::sideBySide(ui::captioned(core::tr(QStringLiteral("sk_pe_product_name")), name), 2,
                           ui::captioned(core::tr(QStringLiteral("sku")), sku), 1),
            ui::sideBySide(ui::captioned(core::tr(QStringLiteral("barcode")), ui::sideBySide(barcode, 1, generate, 0, 4)), 2,
                           ui::captioned(core::tr(QStringLiteral("category")), comboWithAdd(QStringLiteral("category"))), 1),
        };
        auto* prices = new QWidget;
        auto* priceRow = new QHBoxLayout(prices);
        priceRow->setContentsMargins(0, 0, 0, 0);
        priceRow->setSpacing(12);
        priceRow->addWidget(ui::captioned(core::tr(QStringLiteral("sk_unit_short")), comboWithAdd(QStringLiteral("unit"))), 1);
        priceRow->addWidget(ui::captioned(core::tr(QStringLiteral("sk_pe_sell_price")), price), 1);
        // For a read-only user the cost is not built at all, rather than shown and locked, so it
        // does not appear on this tab.
        if (!e.readOnly) {
            auto* cost = ui::moneyField(v0->cost, [this](const QString& t) { editor_->form.variants.first().cost = t; });
            cost->setObjectName(QStringLiteral("costField"));
            priceRow->addWidget(ui::captioned(core::tr(QStringLiteral("sk_pe_buy_price")), cost), 1);
        }
        fields << prices;
        fields << ui::sideBySide(ui::captioned(core::tr(QStringLiteral("fl_description")), descriptionField(2, 5)), 2,
                                 ui::captioned(core::tr(QStringLiteral("brand")), comboWithAdd(QStringLiteral("brand"))), 1);
        // Initial stock can be entered only for a variant that is not stored yet: one with an id,
        // or already sent along with the product, has its stock elsewhere, and a service has none.
        if (!v0->id && !v0->sentWithProduct && !e.form.isService) {
            auto* stock = ui::lineEdit(v0->stock);
            stock->setObjectName(QStringLiteral("initialStock"));
            stock->setFixedWidth(240);
            connect(stock, &QLineEdit::textEdited, this, [this](const QString& t) { editor_->form.variants.first().stock = t; });
            fields << ui::captioned(core::tr(QStringLiteral("initial_stock")), stock);
        }
        auto* main = new QWidget;
        auto* mainRow = new QHBoxLayout(main);
        mainRow->setContentsMargins(0, 0, 0, 0);
        mainRow->setSpacing(20);
        mainRow->addWidget(picture, 0, Qt::AlignTop);
        mainRow->addWidget(column(fields, 12), 1);
        parts << new kit::Panel(column({main}, 0, QMargins(16, 16, 16, 16)));
        auto* pair = new QWidget;
        auto* pairRow = new QHBoxLayout(pair);
        pairRow->setContentsMargins(0, 0, 0, 0);
        pairRow->setSpacing(12);
        pairRow->addWidget(variantsSummary(), 1);
        pairRow->addWidget(stockTable(), 1);
        parts << pair;
        // For a service, or a shop without product fields, customFields() gives null, which
        // panel() passes on to column() to be skipped.
        parts << panel({ui::heading(core::tr(QStringLiteral("sk_pe_more"))),
                        switchRow(QStringLiteral("service_no_stock"), e.form.isService, [this](bool v) { editor_->form.isService = v; redraw(); }),
                        customFields(false), visibilityCard()});
    } else if (pcTab_ == 1) {
        parts << switchRow(QStringLiteral("has_variants"), e.form.hasVariants, [this](bool v) { editor_->form.hasVariants = v; redraw(); });
        auto* flow = new QWidget;
        auto* grid = new QGridLayout(flow);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(16);
        // A card takes 520 and a gap of 16. 48 is taken off for the page's side margins, and one
        // gap is added back since the last card in a row needs none. A width of 1104 gives 1072 /
        // 536 = 2 cards, 1103 gives 1; max() keeps one column in a narrower window, where the
        // division would give 0 and i / perRow would fail.
        const int perRow = std::max(1, (width() - 48 + 16) / (520 + 16));
        for (int i = 0; i < e.form.variants.size(); ++i) {
            QWidget* card = variantCard(i);
            card->setFixedWidth(520);
            // Fills row by row: with two in a row, the card at index 3 goes to row 1, column 1.
            grid->addWidget(card, i / perRow, i % perRow, Qt::AlignTop | Qt::AlignLeading);
        }
        // The empty column after the last card takes the spare width; otherwise the grid would
        // spread it between the cards.
        grid->setColumnStretch(perRow, 1);
        parts << flow;
        if (e.form.hasVariants && !e.readOnly) {
            auto* add = kit::toolbarOutlined(core::tr(QStringLiteral("add_variant")), [this] { editor_->addVariant(); }, ui::glyph::plus);
            add->setObjectName(QStringLiteral("addVariant"));
            parts << add;
        }
    } else {
        // Usage and movements are on this tab only, so the other tabs do not build them; the stock
        // table also stands on the main tab.
        parts << stockTable();
        if (e.usage) parts << usageCard();
        if (e.productId && !e.openedAsNew && !e.form.isService) parts << movementsCard();
    }
    auto* content = column(parts, 12, QMargins(0, 0, 0, 16));
    // The scroll area stretches its content to the full height. The expanding spacer takes what is
    // left over, so the cards stay at the top at their own height.
    content->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll_ = scroll;
    // The scroll area has the only stretch in the page, so the bottom bar added after it stays in
    // view while the form scrolls.
    col->addWidget(scroll, 1);

    // Bottom bar.
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("bottomBar"));
    auto* bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(0, 8, 0, 12);
    // Unlike the phone's switch this one does not redraw: no other part of the desktop form shows
    // the active state.
    auto* active = new kit::SwitchRow(core::tr(QStringLiteral("sk_pe_active")), std::nullopt, e.form.isActive,
                                        [this](bool v) { editor_->form.isActive = v; });
    bar->addWidget(active, 0);
    bar->addStretch(1);
    auto* cancel = new kit::KitButton(kit::KitButton::Kind::Outlined, core::tr(QStringLiteral("cancel")),
                                        [this] { close(std::nullopt); });
    cancel->setObjectName(QStringLiteral("cancelEdit"));
    cancel->setMinHeight(44);
    cancel->setFixedWidth(140);
    bar->addWidget(cancel);
    if (!e.readOnly) {
        auto* saveButton = new kit::KitButton(kit::KitButton::Kind::Filled, core::tr(QStringLiteral("save")),
                                                e.saving ? std::function<void()>() : [this] { save(); });
        saveButton->setObjectName(QStringLiteral("saveProduct"));
        saveButton->setMinHeight(44);
        saveButton->setFixedWidth(160);
        bar->addWidget(saveButton);
    }
    col->addWidget(bottom);
    return page;
}

QWidget* ProductEditScreen::switchRow(const QString& key, bool value, std::function<void(bool)> onChanged)
{
    auto* row = new kit::SwitchRow(core::tr(key), std::nullopt, value, std::move(onChanged));
    // The translation key doubles as the object name, which stays the same in every language.
    row->setObjectName(key);
    return row;
}

QWidget* ProductEditScreen::photoStrip()
{
    const ProductEditor& e = *editor_;
    kit::PhotoStrip::Options o;
    o.urls = e.form.images;
    // Waiting photos are passed as bytes, since they have no address; the stored ones above go by
    // address.
    for (const PendingPhoto& p : e.form.pendingPhotos) o.pending.append(p.bytes);
    o.max = 5;
    o.thumb = true;
    // Stored photos have no remove mark of their own; they are deleted or moved through the menu
    // of photoMenu(). Waiting ones are dropped by onRemovePending, which only shortens the list in
    // the form and sends nothing.
    o.removable = false;
    o.size = 84;
    o.onAdd = [this](QByteArray bytes, QString name) { run(editor_->addPhoto(bytes, name)); };
    o.onRemovePending = [this](int index) {
        // The index comes from a strip built for an earlier state of the list, so it is checked
        // again. The redraw follows in either case and brings the strip back in step.
        if (index >= 0 && index < editor_->form.pendingPhotos.size()) editor_->form.pendingPhotos.removeAt(index);
        redraw();
    };
    // Without a product id there is nothing stored to move or delete, so the strip gets no menu.
    if (e.productId) o.onMenu = [this](int index) { photoMenu(index); };
    auto* strip = new kit::PhotoStrip(o);
    strip->setObjectName(QStringLiteral("productPhotos"));
    return strip;
}

QWidget* ProductEditScreen::descriptionField(int minLines, int maxLines)
{
    const ProductEditor& e = *editor_;
    auto* edit = new QPlainTextEdit(e.form.description);
    edit->setObjectName(QStringLiteral("descriptionField"));
    const int line = edit->fontMetrics().lineSpacing();
    // The height follows the font: with a line spacing of 20, a call with 2 and 6 lines gives 56
    // to 136 pixels, the 16 being room for the frame and margins.
    edit->setMinimumHeight(line * minLines + 16);
    edit->setMaximumHeight(line * maxLines + 16);
    // QPlainTextEdit has no signal for typing alone, so this also fires for changes made by code.
    // The text is set in the constructor, before the connection, and so building the field does
    // not write to the form.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] { editor_->form.description = edit->toPlainText(); });
    QWidget* aiButton = nullptr;
    // The spinner takes the button's place while the text is being written, so a second request
    // cannot be started from here.
    if (e.aiBusy) {
        aiButton = new kit::Spinner(kit::palette::color(kit::palette::accent), 20, 2);
    } else {
        auto* b = iconButton(ui::glyph::sparkles, core::tr(QStringLiteral("fl_ai_write")), [this] { aiDescription(); },
                             kit::palette::color(kit::palette::accent));
        b->setObjectName(QStringLiteral("aiButton"));
        aiButton = b;
    }
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(edit, 1);
    h->addWidget(aiButton, 0, Qt::AlignTop);
    return row;
}

QWidget* ProductEditScreen::comboWithAdd(const QString& which)
{
    ProductEditor& e = *editor_;
    QComboBox* combo = nullptr;
    std::function<void()> add;
    // Any name other than category or brand means the unit. The unit has no "-" entry and no add
    // button, so it can be changed but not cleared.
    if (which == QLatin1String("category")) {
        combo = ui::idCombo(e.categories, e.form.categoryId, true, [this](std::optional<QString> id) {
            editor_->form.categoryId = id;
            redraw();
        });
        add = [this] { newCategory(); };
    } else if (which == QLatin1String("brand")) {
        combo = ui::idCombo(e.brands, e.form.brandId, true, [this](std::optional<QString> id) {
            editor_->form.brandId = id;
            redraw();
        });
        add = [this] { newBrand(); };
    } else {
        combo = ui::idCombo(e.units, e.form.unitId, false, [this](std::optional<QString> id) {
            editor_->form.unitId = id;
            redraw();
        });
    }
    // Gives names such as categoryCombo and brandAdd, so which is part of the object names and not
    // only a switch.
    combo->setObjectName(which + QStringLiteral("Combo"));
    if (!add) return combo;
    auto* plus = iconButton(ui::glyph::plus, core::tr(QStringLiteral("add")), add, kit::palette::color(kit::palette::accent));
    plus->setObjectName(which + QStringLiteral("Add"));
    return ui::sideBySide(combo, 1, plus, 0, 4);
}

QWidget* ProductEditScreen::customFields(bool withHeading)
{
    // Both early returns give null, and callers rely on column() to leave the part out.
    if (editor_->form.isService) return nullptr;
    const QList<QJsonObject> fields = core::storeFields(QStringLiteral("product"));
    if (fields.isEmpty()) return nullptr;
    // The fields write through this pointer into the editor's form, with no copy in between. The
    // callback redraws after a change.
    auto* form = new kit::StoreFieldsForm(fields, &editor_->form.attributes, [this] { redraw(); });
    if (!withHeading) return form;
    return column({ui::heading(core::tr(QStringLiteral("product_params"))), form}, 8);
}

QWidget* ProductEditScreen::variantCard(int index)
{
    ProductEditor& e = *editor_;
    // The reference is used only to fill the card. Handlers keep the index and look the variant up
    // again, so a card is valid only until variants are added, removed or reordered; the redraw
    // that follows gives the cards fresh indexes.
    VariantForm& v = e.form.variants[index];
    QList<QWidget*> parts;
    if (e.form.hasVariants) {
        auto* name = ui::lineEdit(v.name);
        name->setObjectName(QStringLiteral("variantName"));
        connect(name, &QLineEdit::textEdited, this, [this, index](const QString& t) { editor_->form.variants[index].name = t; });
        QWidget* remove = nullptr;
        // The last variant cannot be removed, because the desktop form reads variants.first().
        // With fewer than two, remove stays null and sideBySide() gives the name the whole row.
        if (e.form.variants.size() >= 2 && !e.readOnly) {
            auto* b = iconButton(ui::glyph::trash, core::tr(QStringLiteral("delete")), [this, index] { editor_->removeVariant(index); },
                                 kit::palette::color(kit::palette::errorRed));
            b->setObjectName(QStringLiteral("removeVariant"));
            remove = b;
        }
        parts << ui::sideBySide(ui::captioned(core::tr(QStringLiteral("variant_name")), name), 1, remove, 0, 8);
        // A variant's photo is sent at once and not with the save, so both the variant and the
        // product must already be stored.
        if (v.id && e.productId && !e.openedAsNew) {
            kit::PhotoStrip::Options o;
            if (v.image) o.urls = {*v.image};
            o.max = 1;
            o.thumb = true;
            o.removable = true;
            o.size = 84;
            // The photo functions get the index and their notices go through run(), so a failed
            // upload shows a toast and leaves the form as it is on the screen.
            o.onAdd = [this, index](QByteArray bytes, QString name) { run(editor_->addVariantPhoto(index, bytes, name)); };
            o.onRemove = [this, index](int) { run(editor_->removeVariantPhoto(index)); };
            auto* strip = new kit::PhotoStrip(o);
            strip->setObjectName(QStringLiteral("variantPhoto"));
            parts << strip;
        }
    }
    if (!e.form.isService) {
        const QList<QJsonObject> fields = core::storeFields(QStringLiteral("variant"));
        // Here the pointer goes into an element of the variants list, which moves when the list
        // grows. The card must therefore be rebuilt after each change of that list.
        if (!fields.isEmpty()) parts << new kit::StoreFieldsForm(fields, &v.attrs, [this] { redraw(); });
    }
    auto* price = ui::moneyField(v.price, [this, index](const QString& t) { editor_->form.variants[index].price = t; });
    price->setObjectName(QStringLiteral("variantPrice"));
    QWidget* costBox = nullptr;
    if (!e.readOnly) {
        auto* cost = ui::moneyField(v.cost, [this, index](const QString& t) { editor_->form.variants[index].cost = t; });
        cost->setObjectName(QStringLiteral("variantCost"));
        costBox = ui::captioned(core::tr(QStringLiteral("cost_price")), cost);
    }
    // costBox is null for a read-only user, and the price then has the row to itself; stockBox
    // below works the same way.
    parts << ui::sideBySide(ui::captioned(core::tr(QStringLiteral("price")), price), 1, costBox, 1, 10);
    auto* barcode = ui::lineEdit(v.barcode);
    barcode->setObjectName(QStringLiteral("variantBarcode"));
    barcode->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(barcode, &QLineEdit::textEdited, this, [this, index](const QString& t) { editor_->form.variants[index].barcode = t; });
    auto* generate = iconButton(ui::glyph::barcode, core::tr(QStringLiteral("generate_barcode")), [this, index] {
        editor_->form.variants[index].barcode = editor_->newBarcode();
        redraw();
    });
    generate->setObjectName(QStringLiteral("generateBarcode"));
    parts << ui::captioned(core::tr(QStringLiteral("barcode")), ui::sideBySide(barcode, 1, generate, 0, 4));
    auto* sku = ui::lineEdit(v.sku);
    connect(sku, &QLineEdit::textEdited, this, [this, index](const QString& t) { editor_->form.variants[index].sku = t; });
    QWidget* stockBox = nullptr;
    // The same rule as on the desktop's main tab: a starting quantity is asked for only while the
    // variant is not stored and the product is not a service.
    if (!e.form.isService && !v.id && !v.sentWithProduct) {
        auto* stock = ui::lineEdit(v.stock);
        stock->setObjectName(QStringLiteral("initialStock"));
        stock->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(stock, &QLineEdit::textEdited, this, [this, index](const QString& t) { editor_->form.variants[index].stock = t; });
        stockBox = ui::captioned(core::tr(QStringLiteral("initial_stock")), stock);
    }
    parts << ui::sideBySide(ui::captioned(core::tr(QStringLiteral("sku")), sku), 1, stockBox, 1, 10);
    auto* card = panel(parts);
    card->setObjectName(QStringLiteral("variantCard"));
    return card;
}

QWidget* ProductEditScreen::visibilityCard()
{
    ProductEditor& e = *editor_;
    QList<QWidget*> parts;
    parts << ui::heading(core::tr(QStringLiteral("st_visibility")));
    parts << switchRow(QStringLiteral("st_on_site"), e.form.showOnStorefront, [this](bool v) { editor_->form.showOnStorefront = v; redraw(); });
    auto* badge = new QComboBox;
    badge->setObjectName(QStringLiteral("badgeCombo"));
    badge->setMinimumHeight(44);
    // The first entry holds an invalid QVariant, which the handler below turns into no badge. It
    // must stay at index 0, where setCurrentIndex() looks for it.
    badge->addItem(core::tr(QStringLiteral("st_badge_none")), QVariant());
    for (const char* b : {"bestseller", "new", "sale", "limited"})
        badge->addItem(core::tr(QStringLiteral("st_badge_") + QLatin1String(b)), QString::fromLatin1(b));
    // A badge the list does not know is shown as it came.
    if (e.form.badge && badge->findData(*e.form.badge) < 0) badge->addItem(*e.form.badge, *e.form.badge);
    // findData() cannot miss here, because a badge outside the four known ones has just been added
    // to the list.
    badge->setCurrentIndex(e.form.badge ? badge->findData(*e.form.badge) : 0);
    connect(badge, &QComboBox::activated, this, [this, badge](int i) {
        const QVariant v = badge->itemData(i);
        editor_->form.badge = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        redraw();
    });
    parts << ui::captioned(core::tr(QStringLiteral("st_badge")), badge);
    auto* sort = ui::lineEdit(e.form.sortOrder);
    sort->setObjectName(QStringLiteral("sortOrder"));
    sort->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(sort, &QLineEdit::textEdited, this, [this](const QString& t) { editor_->form.sortOrder = t; });
    parts << ui::captioned(core::tr(QStringLiteral("st_sort_order")), sort, core::tr(QStringLiteral("st_sort_order_hint")));
    // Bouquet settings are built for flower shops only; in other shops the values in the form stay
    // as they came.
    if (core::Session::instance().isFlowerShop()) {
        parts << switchRow(QStringLiteral("st_in_bouquets"), e.form.useInBouquets, [this](bool v) { editor_->form.useInBouquets = v; redraw(); });
        QLabel* hint = ui::muted(core::tr(e.bouquetHintKey()));
        hint->setObjectName(QStringLiteral("bouquetHint"));
        hint->setWordWrap(true);
        parts << hint;
        // Sale by the bunch makes no sense without stock, so a service does not get this switch;
        // turning the service switch on hides it at the next redraw.
        if (!e.form.isService) {
            parts << switchRow(QStringLiteral("st_in_bunch"), e.form.useInBunch, [this](bool v) { editor_->form.useInBunch = v; redraw(); });
            QLabel* bunch = ui::muted(core::tr(QStringLiteral("st_in_bunch_hint")));
            bunch->setWordWrap(true);
            parts << bunch;
        }
    }
    QStringList points;
    QList<QJsonObject> pointRecords;
    for (const QJsonObject& l : core::Store::instance().locations()) {
        const QJsonValue active = l.value(QStringLiteral("isActive"));
        // Only a location with isActive set to false is skipped. One that lacks the field counts
        // as active.
        if (active.isBool() && !active.toBool()) continue;
        points << core::jsonText(l.value(QStringLiteral("id")));
        pointRecords << l;
    }
    // With a single point there is nothing to choose, so the section appears from two active
    // points up.
    if (points.size() >= 2) {
        parts << ui::heading(core::tr(QStringLiteral("st_points")), false);
        for (int i = 0; i < points.size(); ++i) {
            auto* box = new QCheckBox(pointRecords[i].value(QStringLiteral("name")).toString());
            box->setObjectName(QStringLiteral("point_") + points[i]);
            // An empty list of ids stands for all points, so then every box is ticked. With points
            // A and B and a list of just B, only B is ticked.
            box->setChecked(e.form.locationIds.isEmpty() || e.form.locationIds.contains(points[i]));
            const QString id = points[i];
            // clicked comes from the user only, so setChecked() above does not write to the form.
            // points and id are copied into the handler, which outlives this loop; togglePoint()
            // needs all the points, as an empty selection does not name them.
            connect(box, &QCheckBox::clicked, this, [this, points, id](bool on) {
                editor_->form.locationIds = togglePoint(editor_->form.locationIds, points, id, on);
                redraw();
            });
            parts << box;
        }
        QLabel* hint = ui::muted(core::tr(e.form.locationIds.isEmpty() ? QStringLiteral("st_points_all_hint")
                                                                       : QStringLiteral("st_points_some_hint")));
        hint->setWordWrap(true);
        parts << hint;
    }
    auto* card = column(parts, 10);
    card->setObjectName(QStringLiteral("visibilityCard"));
    return card;
}

QWidget* ProductEditScreen::usageCard()
{
    // usage must be set, since this dereferences an optional. Both callers test it before they
    // build the card.
    const QJsonObject& usage = *editor_->usage;
    const bool flowers = core::Session::instance().isFlowerShop();
    const QJsonArray reservations = usage.value(QStringLiteral("reservations")).toArray();
    // Outside flower shops the listings are treated as empty, so the empty text can appear even if
    // the answer contained some.
    const QJsonArray listings = flowers ? usage.value(QStringLiteral("listings")).toArray() : QJsonArray();
    QList<QWidget*> parts{ui::heading(core::tr(QStringLiteral("fl_usage_title")))};
    const auto row = [](const QString& text, const QString& end) {
        return ui::sideBySide(ui::plain(text), 1, ui::plain(end), 0, 8);
    };
    if (reservations.isEmpty() && listings.isEmpty()) parts << ui::muted(core::tr(QStringLiteral("fl_usage_empty")));
    if (!reservations.isEmpty()) {
        parts << ui::heading(core::tr(QStringLiteral("fl_usage_reserved")), false);
        for (const QJsonValue& v : reservations) {
            const QJsonObject r = v.toObject();
            QString text;
            if (r.value(QStringLiteral("isHeld")).toBool()) {
                text = core::tr(QStringLiteral("fl_usage_held"));
                const QJsonValue label = r.value(QStringLiteral("heldLabel"));
                // A held sale without a label shows only the general text. With the label "A" the
                // text is followed by the language's colon and "A".
                if (!label.isNull() && !label.isUndefined()) text += core::colon() + label.toVariant().toString();
            } else {
                text = core::tr(QStringLiteral("fl_usage_in_order")).replace(QStringLiteral("{n}"), r.value(QStringLiteral("orderNumber")).toVariant().toString());
            }
            parts << row(text, core::formatQty(core::asNum(r.value(QStringLiteral("quantity")))));
        }
    }
    if (!listings.isEmpty()) {
        parts << ui::heading(core::tr(QStringLiteral("fl_usage_recipes")), false);
        for (const QJsonValue& v : listings) {
            const QJsonObject l = v.toObject();
            QWidget* content = row(l.value(QStringLiteral("name")).toVariant().toString(),
                                   core::tr(QStringLiteral("fl_per_bouquet")).replace(QStringLiteral("{n}"), core::formatQty(core::asNum(l.value(QStringLiteral("perUnit"))))));
            const QString listingId = core::jsonText(l.value(QStringLiteral("id")));
            auto* link = new UsageLinkRow(content, [this, listingId] {
                // The opener is looked up at the click, not when the card is built, so one
                // installed later still works. Without an opener, or for a listing without an id,
                // the click does nothing.
                if (listingOpener() && !listingId.isEmpty()) listingOpener()(this, listingId);
            });
            link->setObjectName(QStringLiteral("usageListing_") + listingId);
            parts << link;
        }
    }
    auto* card = panel(parts);
    card->setObjectName(QStringLiteral("usageCard"));
    return card;
}

QWidget* ProductEditScreen::movementsCard()
{
    QList<QWidget*> parts{ui::heading(core::tr(QStringLiteral("st_mv_title")))};
    if (editor_->movements.isEmpty()) parts << ui::muted(core::tr(QStringLiteral("st_mv_empty")));
    for (const QJsonObject& m : editor_->movements) {
        const MovementText d = describeMovement(m);
        QString title = core::tr(d.key);
        // Only some movement texts have a number in them; the placeholder is replaced when
        // describeMovement() supplies one.
        if (d.n) title.replace(QStringLiteral("{n}"), *d.n);
        QStringList line;
        const QDateTime at = QDateTime::fromString(m.value(QStringLiteral("createdAt")).toString(), Qt::ISODateWithMs);
        // A date that cannot be read is left out of the line instead of being shown as nonsense. A
        // good one is converted to the device's time zone first.
        if (at.isValid()) line << core::formatDateTime(at.toLocalTime());
        for (const char* key : {"location", "user"}) {
            const QJsonValue o = m.value(QLatin1String(key));
            // Location and user are used only when they come as objects; null or a missing value
            // adds nothing, so the joined line has no empty places between its dots.
            if (o.isObject()) line << o.toObject().value(QStringLiteral("name")).toVariant().toString();
        }
        const QString notes = m.value(QStringLiteral("notes")).toString();
        if (!notes.isEmpty()) line << notes;
        const double q = core::asNum(m.value(QStringLiteral("quantity")));
        QLabel* qty = ui::plain(movementQty(q));
        qty->setAlignment(Qt::AlignTrailing);
        QPalette pal = qty->palette();
        // Losses are red; gains and a change of 0 are green.
        pal.setColor(QPalette::WindowText, q < 0 ? QColor(0xB4, 0x23, 0x18) : QColor(0x02, 0x7A, 0x48));
        qty->setPalette(pal);
        QFont f = qty->font();
        f.setBold(true);
        qty->setFont(f);
        QLabel* beforeAfter = ui::muted(core::formatQty(core::asNum(m.value(QStringLiteral("quantityBefore")))) + QStringLiteral(" → ")
                                        + core::formatQty(core::asNum(m.value(QStringLiteral("quantityAfter")))));
        beforeAfter->setAlignment(Qt::AlignTrailing);
        QLabel* titleLabel = ui::plain(title);
        QLabel* sub = ui::muted(line.join(QStringLiteral(" · ")));
        sub->setWordWrap(true);
        parts << ui::sideBySide(column({titleLabel, sub}, 2), 1, column({qty, beforeAfter}, 2), 0, 8);
    }
    auto* card = panel(parts);
    card->setObjectName(QStringLiteral("movementsCard"));
    return card;
}

QWidget* ProductEditScreen::stockTable()
{
    const ProductEditor& e = *editor_;
    // The reserve and bouquet figures below come from the till's data, and are filled in only for
    // the location of this session.
    const QString here = core::Session::instance().locationId();
    QList<QStringList> rows;
    for (const QJsonObject& l : core::Store::instance().locations()) {
        const QString id = core::jsonText(l.value(QStringLiteral("id")));
        double sum = 0;
        bool any = false;
        for (const StockRow& r : e.form.stockByLocation)
            if (r.locationId == id) {
                sum += r.qty;
                any = true;
            }
        // Tells no row at all from a sum of 0: a location whose rows add up to 0 is still listed,
        // one without rows is not.
        if (!any) continue;
        QString reserve, bouquets;
        if (id == here) {
            double reserved = 0, bound = 0;
            // Only stored variants have an id to look up. For the other locations both texts stay
            // empty, which reads as unknown rather than as 0.
            for (const VariantForm& v : e.form.variants)
                if (v.id) {
                    reserved += core::TillData::instance().reservedOf(*v.id);
                    bound += core::TillData::instance().byVariant().value(*v.id, 0.0);
                }
            reserve = core::formatQty(reserved);
            bouquets = core::formatQty(bound);
        }
        rows << QStringList{l.value(QStringLiteral("name")).toVariant().toString(), core::formatQty(sum), reserve, bouquets};
    }
    auto* table = new kit::MiniTable({{core::tr(QStringLiteral("sk_shop")), 4, false},
                                        {core::tr(QStringLiteral("on_hand")), 2, true},
                                        {core::tr(QStringLiteral("reserve")), 2, true},
                                        {core::tr(QStringLiteral("sk_in_bouquets")), 2, true}},
                                       rows);
    table->setObjectName(QStringLiteral("stockTable"));
    auto* info = ui::sideBySide(kit::iconLabel(ui::glyph::info, 18, kit::palette::color(kit::palette::muted)), 0,
                                ui::muted(core::tr(QStringLiteral("sk_pe_stock_hint"))), 1, 8);
    // Relies on sideBySide() adding its second widget directly as item 1 and on ui::muted()
    // returning a QLabel. If either changes, this cast is no longer valid.
    static_cast<QLabel*>(info->layout()->itemAt(1)->widget())->setWordWrap(true);
    return panel({ui::heading(core::tr(QStringLiteral("sk_pe_stock"))), table, info});
}

QWidget* ProductEditScreen::variantsSummary()
{
    const ProductEditor& e = *editor_;
    QList<QStringList> rows;
    for (const VariantForm& v : e.form.variants) {
        const QString digits = QString::number(core::parseMoneyInput(v.price));
        // A variant without a name gets the text for a single variant, and a blank price stays an
        // empty cell instead of appearing as a price of 0.
        rows << QStringList{v.name.isEmpty() ? core::tr(QStringLiteral("sk_pe_single")) : v.name, v.sku,
                            v.price.trimmed().isEmpty() ? QString() : core::formatMoney(digits.toDouble(), core::Session::instance().currency())};
    }
    auto* table = new kit::MiniTable({{core::tr(QStringLiteral("sk_pe_variant")), 3, false},
                                        {core::tr(QStringLiteral("sku")), 3, false},
                                        {core::tr(QStringLiteral("price")), 3, true}},
                                       rows);
    table->setObjectName(QStringLiteral("variantsSummary"));
    QList<QWidget*> parts{ui::heading(core::tr(QStringLiteral("sk_pe_variants"))), table};
    if (!e.readOnly) {
        auto* add = kit::toolbarOutlined(core::tr(QStringLiteral("add_variant")), [this] {
            // The flag and the tab are set before addVariant(), so that a redraw started by the
            // editor's changed signal already opens the variants tab with the names and the add
            // button.
            editor_->form.hasVariants = true;
            pcTab_ = 1;
            editor_->addVariant();
        }, ui::glyph::plus);
        add->setObjectName(QStringLiteral("summaryAddVariant"));
        parts << add;
    }
    auto* w = column(parts, 12);
    return new kit::Panel(column({w}, 0, QMargins(16, 16, 16, 16)));
}

}  // namespace catalog
