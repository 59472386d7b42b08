/*
 * Builds the settings tabs for categories, brands and couriers, plus the category editor. Each tab
 * owns a RecordList that fetches its rows and whose `changed` signal redraws the tab from them;
 * after an edit the tab loads the list again instead of patching rows in place. Brands and
 * couriers share one list layout and row painter and are edited in a dialog that closes with a
 * text answer, which the waiting coroutine turns into a request. Categories are a foldable tree: a
 * narrow tab pushes the editor as a page, a wide one embeds it beside the tree. The coroutines
 * hold their widget through a QPointer and test it after waiting, since the widget can be gone by
 * then.
 */
#include "catalog/catalog_settings.h"

#include "kit/detached.h"
#include "kit/confirm_dialog.h"
#include "catalog/catalog_ui.h"
#include "core/api_exception.h"
#include "core/store_json.h"
#include "core/formatting.h"
#include "kit/photo_strip.h"
#include "core/store.h"
#include "core/translations.h"
#include "platform/platform_services.h"
#include "shell/home_shell_parts.h"
#include "kit/button.h"
#include "kit/layout.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace catalog {

namespace {

// Going through QVariant also turns a numeric name into text, where QJsonValue::toString() would
// give an empty string. A missing name comes out empty.
QString nameOf(const QJsonObject& o) { return o.value(QStringLiteral("name")).toVariant().toString(); }

// A small square of a colour followed by nothing: the colour entries of the drop-down.
QIcon swatch(const QString& hex)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(core::hexColor(hex));
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 4, 4);
    return QIcon(pixmap);
}

// `result` serves twice: it is the answer the dialog closes with, which the edit() coroutines
// compare against, and the stem of the object name, so "save" gives "saveButton". Changing it
// means changing the comparison in edit() too.
QPushButton* dialogButton(const QString& key, const QString& result, QWidget* dialog, kit::ButtonKind kind,
                          bool danger = false)
{
    auto* b = new QPushButton(core::tr(key));
    b->setObjectName(result + QStringLiteral("Button"));
    kit::setButtonKind(b, kind);
    if (danger) {
        // Starts from the button's present palette, so only the text colour differs. It has to
        // follow setButtonKind, whose styling the palette is meant to build on.
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText, kit::palette::color(kit::palette::errorRed));
        b->setPalette(pal);
    }
    QObject::connect(b, &QPushButton::clicked, dialog, [dialog, result] { kit::Navigator::popFrom(dialog, result); });
    return b;
}

QLabel* centred(const QString& text)
{
    QLabel* label = ui::muted(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Room below the last row for the floating button.
void addFloor(QListWidget* view)
{
    // Constructing the item with the view appends it, so its row number equals the number of
    // records. With no flags set it is disabled, and RowDelegate uses that to leave it unpainted.
    auto* floor = new QListWidgetItem(view);
    floor->setFlags(Qt::NoItemFlags);
    floor->setSizeHint(QSize(0, 88));
}

// A list row of a brand or a courier: title and an optional second line.
QListWidgetItem* listRow(QListWidget* view, const QString& title, const QString& second, const QIcon& icon = {})
{
    // Both texts travel in the one display string, split by a newline that RowDelegate::paint
    // takes apart again. Without a second text there is no newline, and the row is 52 high instead
    // of 64.
    auto* item = new QListWidgetItem(icon, second.isEmpty() ? title : title + QLatin1Char('\n') + second, view);
    item->setSizeHint(QSize(0, second.isEmpty() ? 52 : 64));
    return item;
}

// A row of the brand and courier lists: optional icon, the title, a muted
// second line, and a thin line below.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Works inwards from the row's rectangle: 16 px margins first, then the icon takes its share
    // from the starting side, and the text gets what is left. The direction comes from the style
    // option, so one routine serves both reading directions.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!(index.flags() & Qt::ItemIsEnabled)) return;  // the room below the last row
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool rtl = option.direction == Qt::RightToLeft;
        QRect r = option.rect.adjusted(16, 0, -16, 0);
        // bottom() is the last pixel row inside the rectangle, so the 1 px line stays within this
        // row and is not covered by the next one.
        p->fillRect(QRect(option.rect.left() + 16, option.rect.bottom(), option.rect.width() - 32, 1),
                    kit::palette::color(kit::palette::rowRule));
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            // right() is inclusive, hence 21 and not 22: with r.right() at 343 the box starts at
            // 322 and covers 322 to 343, exactly 22 px. The text rectangle is then cut back to 14
            // px from the box.
            const QRect box(rtl ? r.right() - 21 : r.left(), r.center().y() - 11, 22, 22);
            icon.paint(p, box);
            if (rtl)
                r.setRight(box.left() - 14);
            else
                r.setLeft(box.right() + 14);
        }
        // Each line keeps its own direction (a phone number reads left to right in Arabic too).
        QStringList lines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
        // U+2068 opens a Unicode first-strong isolate and U+2069 closes it. Text with no strong
        // letter, such as a plain number, then resolves to left to right whatever the row's
        // direction.
        for (QString& line : lines) line = QChar(0x2068) + line + QChar(0x2069);
        // The side is already picked for the direction, so AlignAbsolute is needed to stop Qt from
        // mirroring left and right a second time.
        const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
        QFont title = option.font;
        title.setPixelSize(15);
        title.setWeight(QFont::DemiBold);
        QFont second = option.font;
        second.setPixelSize(13);
        const int top = lines.size() > 1 ? r.top() + 10 : r.top();
        const int h = lines.size() > 1 ? 22 : r.height();
        p->setFont(title);
        p->setPen(kit::palette::color(kit::palette::ink));
        // The text is shortened with the metrics of the same font that draws it; measuring with
        // option.font would cut at the wrong width.
        kit::drawText(*p, QRect(r.left(), top, r.width(), h), side, QFontMetrics(title).elidedText(lines.value(0), Qt::ElideRight, r.width()));
        if (lines.size() > 1) {
            p->setFont(second);
            p->setPen(kit::palette::color(kit::palette::muted));
            kit::drawText(*p, QRect(r.left(), top + 24, r.width(), 20), side,
                          QFontMetrics(second).elidedText(lines.value(1), Qt::ElideRight, r.width()));
        }
        p->restore();
    }
};

QListWidget* makeList()
{
    auto* view = new QListWidget;
    view->setFrameShape(QFrame::NoFrame);
    // Rows act on a click through itemClicked, so the view keeps no selection that would have to
    // survive a refill.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setIconSize(QSize(22, 22));
    view->setSpacing(0);
    // setItemDelegate does not take ownership, so the view is also passed as the parent to have
    // the delegate deleted with it.
    view->setItemDelegate(new RowDelegate(view));
    return view;
}

void refreshOnF5(QWidget* tab, std::function<void()> reload)
{
    auto* f5 = new QShortcut(QKeySequence::Refresh, tab);
    // Limits the key to focus inside this tab. With the default window-wide context, several
    // visible tabs in one window could make the shortcut ambiguous, and Qt then does not send
    // `activated`.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(f5, &QShortcut::activated, tab, [reload] { reload(); });
}

// The refresh button of a list (F5 does the same), at the row's end.
QWidget* refreshRow(QWidget* tab, std::function<void()> reload)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 8, 16, 0);
    h->addStretch(1);
    auto* button = kit::toolbarOutlined(QString(), [reload] { reload(); }, 0xE145);
    button->setObjectName(QStringLiteral("refresh"));
    button->setToolTip(core::tr(QStringLiteral("update_ready")));
    h->addWidget(button);
    // Has to stay after the button is made: its handler copies `reload`, and moving the function
    // out earlier would leave the button with an empty one.
    refreshOnF5(tab, std::move(reload));
    return row;
}

// A list's load as a step of its own (whether it applied is not needed).
QCoro::Task<> reload(QPointer<RecordList> list)
{
    // The list may be deleted between asking for the load and this point; the QPointer is then
    // null and nothing is started.
    if (!list) co_return;
    auto loading = list->load();
    co_await loading;
}

// The list tabs of brands and couriers: the refresh row, the list and the
// empty text in a column, tapping a row edits it, the add button edits a
// new one; the first load starts at once.
void buildRecordTab(QWidget* tab, RecordList* list, const QString& listName, QListWidget** view, QLabel** empty,
                    QWidget** refresh, std::function<void(std::optional<QJsonObject>)> edit)
{
    // Fills the three out parameters before it returns. The tabs' redraw() uses those widgets, so
    // the constructors call this before they connect `changed` or redraw for the first time.
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    *view = makeList();
    (*view)->setObjectName(listName);
    *empty = centred(QString());
    *refresh = refreshRow(tab, [tab, list] { kit::detach(tab, reload(list)); });
    col->addWidget(*refresh);
    col->addWidget(*view, 1);
    col->addWidget(*empty, 1);
    // A local copy of the pointer for the click handler, which should hold the list widget itself
    // and not the address of the caller's variable.
    QListWidget* rows = *view;
    QObject::connect(rows, &QListWidget::itemClicked, tab, [rows, list, edit](QListWidgetItem* item) {
        const int row = rows->row(item);
        // Row numbers match indexes in list->rows because redraw() adds one item per record in the
        // same order. The filler item sits at index rows.size(), so the upper check drops a click
        // on it: with 3 records it is row 3.
        if (row >= 0 && row < list->rows.size()) edit(list->rows.at(row));
    });
    ui::floatingAddButton(tab, [edit] { edit(std::nullopt); });
}

// After the rows of a record tab were filled: room for the floating button
// under them, and the list or, without rows, the empty text (nothing while
// loading, the load's error, or `emptyKey`).
void showRecords(const RecordList* list, QListWidget* view, QWidget* refresh, QLabel* empty, const char* emptyKey)
{
    // Must come after the record rows, or the filler would shift the row numbers that the click
    // handler uses as indexes.
    if (!list->rows.isEmpty()) addFloor(view);
    const bool none = list->rows.isEmpty();
    view->setVisible(!none);
    refresh->setVisible(!none);
    empty->setVisible(none);
    // The label is only seen without rows, so a running load or an error does not replace rows
    // that are already on screen. When the refresh button is hidden along with the list, F5 still
    // reloads.
    empty->setText(list->loading ? QString() : list->loadError.value_or(core::tr(QString::fromLatin1(emptyKey))));
}

// The buttons under a brand or courier dialog: "delete" for a record that
// exists, "cancel", and "save"; each closes the dialog with its answer.
QHBoxLayout* recordDialogButtons(QWidget* dialog, bool exists)
{
    auto* buttons = new QHBoxLayout;
    // Offered only for a record that exists, and edit() depends on that: on "delete" it reads the
    // record's id without checking that there is a record.
    if (exists) buttons->addWidget(dialogButton(QStringLiteral("delete"), QStringLiteral("delete"), dialog, kit::ButtonKind::text, true));
    buttons->addStretch(1);
    auto* cancel = new QPushButton(core::tr(QStringLiteral("cancel")));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    // Closes without passing an answer. edit() reads that as an empty string and leaves before any
    // request.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { kit::Navigator::popFrom(dialog); });
    buttons->addWidget(cancel);
    buttons->addWidget(dialogButton(QStringLiteral("save"), QStringLiteral("save"), dialog, kit::ButtonKind::filled));
    return buttons;
}

}  // namespace

// ---- Category editor ---------------------------------------------------------------

CategoryEditScreen::CategoryEditScreen(std::optional<QJsonObject> category, QList<QJsonObject> categories, bool embedded,
                                       std::function<void(bool)> onDone, QWidget* parent)
    : QWidget(parent), embedded_(embedded), onDone_(std::move(onDone))
{
    setObjectName(QStringLiteral("categoryEditor"));
    // Both arguments are moved into the editor, so nothing further down may read them. The editor
    // holds the draft and outlives each rebuilt form.
    editor_ = new CategoryEditor(std::move(category), std::move(categories), this);
    // Ends the screen when it was pushed as a page. The value becomes the route's result, and
    // `true` makes CategoriesTab load its list again.
    close = [this](bool result) { kit::Navigator::popFrom(this, result); };
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    connect(editor_, &CategoryEditor::changed, this, &CategoryEditScreen::redraw);
    // Needs editor_ and root_ in place, as it builds the form from the one and adds it to the
    // other.
    redraw();
}

// Replaces the whole form with one built from the current draft. Nothing typed is lost, because
// the fields write each change into the draft, but the cursor and focus are, so the text fields do
// not call this while typing.
void CategoryEditScreen::redraw()
{
    if (body_) {
        body_->hide();
        body_->setParent(nullptr);
        // Deletion is deferred because the call can come from a button inside the old form, such
        // as a colour dot, whose click is still being handled. Taking away the parent removes the
        // form from the layout at once.
        body_->deleteLater();
    }
    body_ = build();
    root_->addWidget(body_);
}

void CategoryEditScreen::save()
{
    // The lambda captures nothing and gets the screen as a parameter on purpose. Parameters are
    // copied into the coroutine's frame, while captures live in the lambda object, which is gone
    // once this statement ends.
    [](QPointer<CategoryEditScreen> self) -> QCoro::Task<> {
        auto task = self->editor_->save();
        const std::optional<Notice> notice = co_await task;
        if (!self) co_return;
        if (notice) {
            ui::show(self, *notice);
        } else if (self->embedded_) {
            // Shown before onDone_, because for a new category CategoriesTab::editorDone redraws
            // straight away and takes this screen out of its layout.
            kit::toast(self, core::tr(QStringLiteral("saved")));
            if (self->onDone_) self->onDone_(false);
        } else {
            self->close(true);
        }
    }(QPointer<CategoryEditScreen>(this));
}

void CategoryEditScreen::remove()
{
    [](QPointer<CategoryEditScreen> self) -> QCoro::Task<> {
        auto ask = kit::confirm(self, {core::tr(QStringLiteral("delete_category_q")), QString(), QString(), core::tr(QStringLiteral("delete"))}, false);
        const bool yes = co_await ask;
        // Ends both when the answer was no and when the screen vanished while the question was
        // open, before anything is deleted.
        if (!self || !yes) co_return;
        auto task = self->editor_->remove();
        const std::optional<Notice> notice = co_await task;
        if (!self) co_return;
        // A notice means the screen stays open with the message. Otherwise an embedded editor
        // reports `true` for deleted, so the tab drops its selection, and a pushed page closes
        // with `true` so that the list is loaded again.
        if (notice)
            ui::show(self, *notice);
        else if (self->embedded_ && self->onDone_)
            self->onDone_(true);
        else if (!self->embedded_)
            self->close(true);
    }(QPointer<CategoryEditScreen>(this));
}

// Creates the controls once from the draft and then arranges them in one of two ways: as a card
// when embedded, or as a page with an app bar and a scrolling form. State such as `saving` is read
// here only, so a change to it shows after the next redraw.
QWidget* CategoryEditScreen::build()
{
    CategoryEditor& e = *editor_;
    const bool isNew = e.isNew();
    // Photo strip: the saved photo (not removable) or the picked one.
    kit::PhotoStrip::Options o;
    if (e.image) o.urls = {*e.image};
    for (const PendingPhoto& p : e.pendingPhotos) o.pending.append(p.bytes);
    o.max = 1;
    o.thumb = false;
    o.removable = false;
    o.size = 84;
    // The photo task is started as the argument and handed to a small coroutine, whose only job is
    // to show a notice if one comes back and the screen still exists.
    o.onAdd = [this](QByteArray bytes, QString name) {
        [](QPointer<CategoryEditScreen> self, QCoro::Task<std::optional<Notice>> task) -> QCoro::Task<> {
            const auto notice = co_await task;
            if (self && notice) ui::show(self, *notice);
        }(QPointer<CategoryEditScreen>(this), editor_->photo(bytes, name));
    };
    // The index can be ignored because the strip holds at most one photo. The list is changed
    // directly and not through the editor, so the redraw has to be asked for here.
    o.onRemovePending = [this](int) {
        editor_->pendingPhotos.clear();
        redraw();
    };
    auto* strip = new kit::PhotoStrip(o);

    auto* name = ui::lineEdit(e.draft.name);
    name->setObjectName(QStringLiteral("categoryName"));
    connect(name, &QLineEdit::textEdited, this, [this](const QString& t) { editor_->draft.name = t; });
    auto* desc = new QPlainTextEdit(e.draft.description);
    desc->setObjectName(QStringLiteral("categoryDescription"));
    // Room for two lines of text plus 16 px: a line spacing of 17 gives 50.
    desc->setFixedHeight(desc->fontMetrics().lineSpacing() * 2 + 16);
    // This signal carries no text, unlike the line edit's, so the handler reads the widget itself.
    connect(desc, &QPlainTextEdit::textChanged, this, [this, desc] { editor_->draft.description = desc->toPlainText(); });

    auto* parent = new QComboBox;
    parent->setObjectName(QStringLiteral("parentCombo"));
    parent->setMinimumHeight(44);
    // The first entry carries an invalid QVariant, which the handler below turns back into "no
    // parent". The others carry their id as text.
    parent->addItem(core::tr(QStringLiteral("no_parent")), QVariant());
    for (const QJsonObject& c : e.parents()) parent->addItem(nameOf(c), core::jsonText(c.value(QStringLiteral("id"))));
    // findData gives -1 for a parent that is not among the entries, and the box then shows entry
    // 0. The draft is not touched by this, only by a choice of the user.
    const int parentIndex = e.draft.parentId ? parent->findData(*e.draft.parentId) : 0;
    parent->setCurrentIndex(parentIndex < 0 ? 0 : parentIndex);
    // `activated` fires for the user's choice and not for setCurrentIndex, so preselecting an
    // entry cannot write to the draft.
    connect(parent, &QComboBox::activated, this, [this, parent](int i) {
        const QVariant v = parent->itemData(i);
        editor_->draft.parentId = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    });
    auto* storefront = new kit::SwitchRow(core::tr(QStringLiteral("show_on_storefront")), std::nullopt,
                                            e.draft.showOnStorefront, [this](bool v) { editor_->draft.showOnStorefront = v; });
    storefront->setObjectName(QStringLiteral("storefrontSwitch"));

    QWidget* colours = nullptr;
    // The box shows its own choice, so its handler only updates the draft. The dots of the page
    // form are painted pictures and need a redraw to move the ring.
    if (embedded_) {
        auto* combo = new QComboBox;
        combo->setObjectName(QStringLiteral("colourCombo"));
        combo->setMinimumHeight(44);
        combo->addItem(core::tr(QStringLiteral("colour_default")), QVariant());
        for (const QString& c : categoryColours()) combo->addItem(swatch(c), c, c);
        // A saved colour that is not in categoryColours() shows as the default entry, yet stays in
        // the draft until another entry is picked.
        const int at = e.draft.color ? combo->findData(*e.draft.color) : 0;
        combo->setCurrentIndex(at < 0 ? 0 : at);
        connect(combo, &QComboBox::activated, this, [this, combo](int i) {
            const QVariant v = combo->itemData(i);
            editor_->draft.color = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        });
        colours = combo;
    } else {
        auto* wrap = new QWidget;
        auto* row = new QHBoxLayout(wrap);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* none = new QPushButton(core::tr(QStringLiteral("colour_default")));
        none->setObjectName(QStringLiteral("colourDefault"));
        none->setCheckable(true);
        // The default button stands for a draft without a colour; being filled marks it as chosen,
        // as the ring does for a dot.
        none->setChecked(!e.draft.color);
        kit::setButtonKind(none, e.draft.color ? kit::ButtonKind::outlined : kit::ButtonKind::filled);
        connect(none, &QPushButton::clicked, this, [this] {
            editor_->draft.color.reset();
            redraw();
        });
        row->addWidget(none);
        for (const QString& c : categoryColours()) {
            auto* dot = new QToolButton;
            dot->setObjectName(QStringLiteral("swatch") + c);
            dot->setFixedSize(32, 32);
            dot->setAutoRaise(true);
            QPixmap pixmap(32, 32);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // A draft without a colour equals none of the dots, so no ring is drawn. The 3 px pen
            // is centred on an ellipse from 1.5 to 30.5, so the ring spans 0 to 32 and ends at 3
            // on the inside. The dot starts at 6, which leaves a 3 px gap.
            if (e.draft.color == c) {
                p.setPen(QPen(QColor::fromRgba(0xFF101828), 3));
                p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(core::hexColor(c));
            p.drawEllipse(QRectF(6, 6, 20, 20));
            // Closes the painter before the icon takes the pixmap, so the icon gets the finished
            // drawing.
            p.end();
            dot->setIcon(QIcon(pixmap));
            dot->setIconSize(QSize(32, 32));
            connect(dot, &QToolButton::clicked, this, [this, c] {
                editor_->draft.color = c;
                redraw();
            });
            row->addWidget(dot);
        }
        row->addStretch(1);
        colours = wrap;
    }
    // During a save the button has neither label nor handler, so a second tap cannot start another
    // one.
    auto* saveButton = new kit::KitButton(kit::KitButton::Kind::Filled, e.saving ? QString() : core::tr(QStringLiteral("save")),
                                            e.saving ? std::function<void()>() : [this] { save(); });
    saveButton->setObjectName(QStringLiteral("saveCategory"));
    saveButton->setMinHeight(44);

    if (embedded_) {
        QWidget* menu = nullptr;
        // A category that has not been saved yet has nothing to delete, so its card gets no menu.
        if (!isNew) {
            auto* more = new QToolButton;
            more->setObjectName(QStringLiteral("categoryMenu"));
            more->setIcon(kit::icon(ui::glyph::trash, 20, kit::palette::color(kit::palette::errorRed)));
            more->setToolTip(core::tr(QStringLiteral("delete")));
            more->setAutoRaise(true);
            connect(more, &QToolButton::clicked, this, [this] { remove(); });
            menu = more;
        }
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        auto* card = new kit::SettingsCard(
            core::tr(isNew ? QStringLiteral("new_category") : QStringLiteral("v3_edit_category")), std::nullopt, menu,
            {ui::captioned(core::tr(QStringLiteral("category")), name),
             ui::captioned(core::tr(QStringLiteral("parent_category")), parent),
             ui::captioned(core::tr(QStringLiteral("colour")), colours),
             ui::captioned(core::tr(QStringLiteral("description")), desc),
             ui::captioned(core::tr(QStringLiteral("v3_photo")), strip), divider, storefront, saveButton});
        return card;
    }
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The title is the draft's name at the time of building; typing in the name field does not
    // change it until the form is built again.
    auto* bar = new shell::ShellAppBar(isNew ? core::tr(QStringLiteral("new_category")) : e.draft.name);
    bar->setAutoBack(true);
    if (!isNew) {
        auto* del = new QToolButton;
        del->setObjectName(QStringLiteral("deleteCategory"));
        del->setIcon(kit::icon(ui::glyph::trash, 20, kit::palette::color(kit::palette::errorRed)));
        del->setAutoRaise(true);
        connect(del, &QToolButton::clicked, this, [this] { remove(); });
        bar->addAction(del);
    }
    col->addWidget(bar);
    auto* content = new QWidget;
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(16, 16, 16, 24);
    form->setSpacing(14);
    form->addWidget(strip);
    form->addWidget(ui::captioned(core::tr(QStringLiteral("name")), name));
    form->addWidget(ui::captioned(core::tr(QStringLiteral("description")), desc));
    form->addWidget(ui::captioned(core::tr(QStringLiteral("parent_category")), parent));
    form->addWidget(storefront);
    form->addWidget(ui::captioned(core::tr(QStringLiteral("colour")), colours));
    form->addWidget(saveButton);
    form->addStretch(1);
    auto* scroll = new QScrollArea;
    // Lets the form follow the width of the scroll area. Only the form scrolls, as the app bar
    // sits above it in the outer column.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    col->addWidget(scroll, 1);
    return page;
}

// ---- Categories tab -----------------------------------------------------------------

CategoriesTab::CategoriesTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("categoriesTab"));
    list_ = new RecordList(QStringLiteral("/categories"), true, this);
    // Opens the editor as a page and waits for its result. The editor gets a copy of the present
    // rows to work with. Leaving without a result gives an invalid QVariant, which counts as
    // false, so the list is not loaded for nothing.
    push = [this](std::optional<QJsonObject> category) {
        [](QPointer<CategoriesTab> self, std::optional<QJsonObject> category) -> QCoro::Task<> {
            auto* page = new CategoryEditScreen(category, self->list_->rows, false);
            auto route = kit::AppRoute::push(self, page, kit::AppRoute::formWidth);
            const QVariant result = co_await route;
            if (self && result.toBool()) self->load();
        }(QPointer<CategoriesTab>(this), category);
    };
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    connect(list_, &RecordList::changed, this, &CategoriesTab::redraw);
    refreshOnF5(this, [this] { load(); });
    // The first redraw makes the tree panel with its rows layout, so a `changed` signal during the
    // load finds its widgets ready.
    redraw();
    load();
}

void CategoriesTab::load()
{
    [](QPointer<CategoriesTab> self) -> QCoro::Task<> {
        auto task = self->list_->load();
        const bool applied = co_await task;
        // If the load was not applied, the rows say nothing new about the selection, so it is left
        // alone.
        if (!self || !applied) co_return;
        // The selection follows what is still there.
        if (self->selectedId_ && !self->selectedId_->isEmpty()) {
            // An empty id means a new category is being entered and is not looked up. A real id
            // that has disappeared gives way to the first row: with "7" selected and rows "3" and
            // "5" left, "3" is selected. Without rows the selection ends.
            bool found = false;
            for (const QJsonObject& c : self->list_->rows)
                if (core::jsonText(c.value(QStringLiteral("id"))) == *self->selectedId_) found = true;
            if (!found)
                self->selectedId_ = self->list_->rows.isEmpty()
                    ? std::nullopt
                    : std::optional<QString>(core::jsonText(self->list_->rows.first().value(QStringLiteral("id"))));
            self->redraw();
        }
    }(QPointer<CategoriesTab>(this));
}

QList<TreeRow> CategoriesTab::shownRows() const
{
    // The ordering comes first, then folded branches and the search text decide which rows remain.
    return visibleTreeRows(orderedCategories(list_->rows), collapsed, parentIds(list_->rows), search_text_);
}

void CategoriesTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses 900: going from 899 to 900 redraws, going from 1000 to
    // 1100 does not. wide_ itself is updated by redraw().
    if ((width() >= 900) != wide_) redraw();
}

void CategoriesTab::select(const QString& id)
{
    // Without room for a side editor the category opens as its own page, and selectedId_ is left
    // as it was.
    if (!wide_) {
        for (const QJsonObject& c : list_->rows)
            if (core::jsonText(c.value(QStringLiteral("id"))) == id) push(c);
        return;
    }
    selectedId_ = id;
    redraw();
}

void CategoriesTab::addNew()
{
    if (!wide_) {
        push(std::nullopt);
        return;
    }
    // An empty but present id stands for a new category, while no value at all stands for nothing
    // selected. redraw() replaces only the latter with the first category, so the blank editor
    // stays open.
    selectedId_ = QString();
    redraw();
}

void CategoriesTab::toggle(const QString& id)
{
    if (collapsed.contains(id))
        collapsed.remove(id);
    else
        collapsed.insert(id);
    // Folding is not part of the layout key, so this refills the rows and leaves an open editor
    // with its draft in place.
    redraw();
}

// Called by the embedded editor after a save (`false`) or a deletion (`true`). A saved existing
// category stays selected; a new or deleted one gives up the selection, as its id is unknown or
// gone.
void CategoriesTab::editorDone(bool deleted)
{
    if (!deleted && selectedId_ && !selectedId_->isEmpty()) {
        [](QPointer<CategoriesTab> self) -> QCoro::Task<> {
            auto task = self->list_->load();
            const bool applied = co_await task;
            if (!self || !applied) co_return;
            // Raised only once the fresh rows are in, so the editor is made again from the saved
            // data. Doing it before the load would rebuild it from the old rows.
            ++self->revision_;
            self->redraw();
        }(QPointer<CategoriesTab>(this));
        return;
    }
    selectedId_.reset();
    // Forces a new editor even if redraw() picks the same id again. After deleting the first
    // category the old rows still hold it, so id and layout would match and the finished editor
    // would stay.
    ++revision_;
    redraw();
    // Brings in the rows without the deleted category or with the new one. If the redraw above
    // picked a category that is gone by then, load() moves the selection on.
    load();
}

QWidget* CategoriesTab::treePanel()
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto* toolbar = new QHBoxLayout;
    auto* add = kit::toolbarPrimary(core::tr(QStringLiteral("category")), [this] { addNew(); });
    add->setObjectName(QStringLiteral("addCategory"));
    toolbar->addWidget(add);
    auto* search = new kit::ToolbarSearch(core::tr(QStringLiteral("v3_search_category")), [this](const QString& t) {
        if (t == search_text_) return;
        search_text_ = t;
        // Refills the rows without going through redraw(), since the search text has no effect on
        // the columns or the editor.
        refillRows();
    });
    search_ = search;
    toolbar->addWidget(search, 1);
    auto* refresh = kit::toolbarOutlined(QString(), [this] { load(); }, 0xE145);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(core::tr(QStringLiteral("update_ready")));
    refresh_ = refresh;
    toolbar->addWidget(refresh);
    col->addLayout(toolbar);
    // The rows get a box of their own, so that refillRows() can empty it without touching the
    // toolbar above.
    rowsBox_ = new QWidget;
    rows_ = new QVBoxLayout(rowsBox_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    col->addWidget(rowsBox_);
    col->addStretch(1);
    return box;
}

void CategoriesTab::refillRows()
{
    // takeAt hands over the layout item, so it is deleted here, while its widget is a separate
    // object. The widget is deleted later, because the click that led here may come from one of
    // these rows. Plain spacing has no widget and only loses its item.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<TreeRow> ordered = orderedCategories(list_->rows);
    // Tests all categories and not the ones shown, so a search without a match leaves the table
    // head over no rows instead of claiming there are no categories.
    if (ordered.isEmpty()) {
        QWidget* state = nullptr;
        if (list_->loading)
            state = new kit::Spinner(kit::palette::color(kit::palette::accent), 28, 3);
        else
            state = centred(list_->loadError.value_or(core::tr(QStringLiteral("no_categories"))));
        // Holds the text label, or null when the state widget is not a QLabel.
        empty_ = qobject_cast<QLabel*>(state);
        rows_->addSpacing(32);
        rows_->addWidget(state, 0, Qt::AlignCenter);
        rows_->addSpacing(32);
        return;
    }
    empty_ = nullptr;
    const QList<kit::Col> cols{{core::tr(QStringLiteral("category")), 6, false},
                                 {core::tr(QStringLiteral("v3_products_count")), 2, true}};
    rows_->addWidget(new kit::TableHead(cols));
    // The counts are keyed by category name and not by id, so two categories of the same name show
    // the same number. A name without an entry shows 0.
    const QHash<QString, int> counts = categoryCounts(core::Store::instance().items());
    const QSet<QString> withChildren = parentIds(list_->rows);
    for (const TreeRow& row : shownRows()) {
        const QJsonObject& c = row.category;
        const QString id = core::jsonText(c.value(QStringLiteral("id")));
        auto* first = new QWidget;
        auto* line = new QHBoxLayout(first);
        // Each level moves the row in by 32 px, so depth 2 starts at 64. A row without children
        // gets 32 px of empty room where the fold button would be.
        line->setContentsMargins(32 * row.depth, 0, 0, 0);
        line->setSpacing(6);
        if (withChildren.contains(id)) {
            auto* fold = new QToolButton;
            fold->setObjectName(QStringLiteral("fold"));
            fold->setAutoRaise(true);
            fold->setFixedSize(32, 32);
            fold->setIcon(kit::icon(collapsed.contains(id) ? ui::glyph::folded : ui::glyph::unfolded, 18));
            connect(fold, &QToolButton::clicked, this, [this, id] { toggle(id); });
            line->addWidget(fold);
        } else {
            line->addSpacing(32);
        }
        const QJsonValue colour = c.value(QStringLiteral("color"));
        // A null or missing colour falls back to the dark default, before the text is read as a
        // colour.
        const QColor ink = colour.isNull() || colour.isUndefined() ? QColor::fromRgba(0xFF101828) : core::hexColor(colour.toString());
        line->addWidget(kit::iconLabel(ui::glyph::folder, 22, ink));
        auto* name = new kit::TextLine(nameOf(c), kit::textStyle(row.depth == 0 ? kit::TextRole::titleSmall
                                                                                    : kit::TextRole::bodyMedium).font(),
                                         kit::palette::color(kit::palette::ink));
        line->addWidget(name, 1);
        const QJsonValue shown = c.value(QStringLiteral("showOnStorefront"));
        // Only an explicit `false` marks the category as hidden; a missing value or one of another
        // type counts as shown.
        if (shown.isBool() && !shown.toBool()) line->addWidget(kit::iconLabel(ui::glyph::eyeOff, 16, kit::palette::color(kit::palette::muted)));
        // The cells follow the order of `cols`. The highlight needs the wide layout, because on a
        // narrow tab no editor stands beside the tree for it to point at.
        auto* tile = new kit::TableRowTile(cols, {kit::Cell(first), kit::Cell(QString::number(counts.value(nameOf(c), 0)))},
                                             [this, id] { select(id); }, wide_ && selectedId_ == id);
        tile->setObjectName(QStringLiteral("categoryRow"));
        rows_->addWidget(tile);
    }
}

void CategoriesTab::redraw()
{
    wide_ = width() >= 900;
    // The wide layout starts with the first category in tree order, so the editor side is not
    // empty. Without rows nothing is picked, and a later redraw tries again.
    if (wide_ && !selectedId_ && !list_->rows.isEmpty()) {
        const QList<TreeRow> ordered = orderedCategories(list_->rows);
        if (!ordered.isEmpty()) selectedId_ = core::jsonText(ordered.first().category.value(QStringLiteral("id")));
    }
    // Made once and moved from one set of columns to the next. The lines below depend on it, since
    // treePanel() sets refresh_ and rows_.
    if (!tree_) tree_ = new kit::Panel(treePanel());
    refresh_->setVisible(!wide_);
    // Runs before the early return below, so new data, folding and the highlight reach the rows
    // even when the layout stays.
    refillRows();
    // The columns and the side editor are made again only when the layout,
    // the selection or the editor's revision changed, so typing in the
    // search field keeps its focus.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(wide_).arg(bool(selectedId_)).arg(selectedId_.value_or(QString())).arg(revision_);
    // A plain reload that keeps the selection ends here too, so the open editor keeps its unsaved
    // draft.
    if (body_ && key == layoutKey_) return;
    layoutKey_ = key;
    if (body_) {
        // Takes the tree out of the old columns first, or it would be deleted together with them.
        tree_->setParent(nullptr);
        body_->hide();
        body_->setParent(nullptr);
        // Deferred, because editorDone() is called from the save or remove coroutine of the editor
        // inside these columns, which still has to finish.
        body_->deleteLater();
    }
    QList<QWidget*> side;
    side_ = nullptr;
    if (wide_ && selectedId_) {
        // Stays without a value for an empty id or one that is not among the rows; the editor then
        // starts without a category.
        std::optional<QJsonObject> category;
        for (const QJsonObject& c : list_->rows)
            if (core::jsonText(c.value(QStringLiteral("id"))) == *selectedId_) category = c;
        auto* editor = new CategoryEditScreen(category, list_->rows, true, [this](bool deleted) { editorDone(deleted); });
        // Joins the id and the revision, for example "7/2", so an editor made again for the same
        // category can be told from the one before.
        editor->setProperty("identity", *selectedId_ + QLatin1Char('/') + QString::number(revision_));
        side_ = editor;
        side << editor;
    }
    auto* columns = new kit::SettingsColumns({tree_}, side, 480);
    body_ = columns;
    root_->addWidget(columns);
}

// ---- Brands -------------------------------------------------------------------------

BrandsTab::BrandsTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("brandsTab"));
    list_ = new RecordList(QStringLiteral("/brands"), true, this);
    buildRecordTab(this, list_, QStringLiteral("brandList"), &view_, &empty_, &refresh_,
                   [this](std::optional<QJsonObject> brand) { edit(std::move(brand)); });
    connect(list_, &RecordList::changed, this, &BrandsTab::redraw);
    // Puts the view, the refresh row and the label into a matching state before the first load has
    // brought any rows.
    redraw();
    kit::detach(this, reload(list_));
}

void BrandsTab::redraw()
{
    view_->clear();
    // Adds one item per record in list order, which the click handler counts on.
    for (const QJsonObject& b : list_->rows) {
        const QString desc = b.value(QStringLiteral("description")).toString();
        listRow(view_, nameOf(b), desc);
    }
    showRecords(list_, view_, refresh_, empty_, "no_brands");
}

// Shows the dialog, waits for its answer and then deletes or saves. Without a brand the same
// dialog enters a new one: the fields start empty and there is no delete button.
void BrandsTab::edit(std::optional<QJsonObject> brand)
{
    [](QPointer<BrandsTab> self, std::optional<QJsonObject> brand) -> QCoro::Task<> {
        auto* dialog = new QWidget;
        dialog->setObjectName(QStringLiteral("brandDialog"));
        auto* col = new QVBoxLayout(dialog);
        col->setContentsMargins(24, 0, 24, 0);
        col->setSpacing(14);
        col->addWidget(ui::heading(brand ? nameOf(*brand) : core::tr(QStringLiteral("new_brand"))));
        auto* name = ui::lineEdit(brand ? nameOf(*brand) : QString());
        name->setObjectName(QStringLiteral("brandName"));
        auto* desc = ui::lineEdit(brand ? brand->value(QStringLiteral("description")).toString() : QString());
        desc->setObjectName(QStringLiteral("brandDescription"));
        col->addWidget(ui::captioned(core::tr(QStringLiteral("name")), name));
        col->addWidget(ui::captioned(core::tr(QStringLiteral("description")), desc));
        col->addLayout(recordDialogButtons(dialog, bool(brand)));
        name->setFocus();
        kit::ModalRoute::Options options;
        auto shown = kit::showAppDialog(self, dialog, options);
        const QString answer = (co_await shown).toString();
        // Read right after the dialog has answered and before the next wait; the dialog's fields
        // must still exist at this point.
        const QString nameText = name->text().trimmed();
        const QString descText = desc->text().trimmed();
        // An empty answer means the dialog was cancelled, and a tab that is gone has no list to
        // update.
        if (!self || answer.isEmpty()) co_return;
        try {
            if (answer == QLatin1String("delete")) {
                auto request = deleteBrand(core::jsonText(brand->value(QStringLiteral("id"))));
                co_await request;
            } else {
                // No id asks for a new brand; otherwise the brand with this id is saved under the
                // new texts.
                auto request = saveBrand(brand ? std::optional<QString>(core::jsonText(brand->value(QStringLiteral("id")))) : std::nullopt,
                                         nameText, descText);
                co_await request;
            }
            // The request has been sent by now, so a tab closed in the meantime only skips the
            // reload.
            if (!self) co_return;
            auto reload = self->list_->load();
            co_await reload;
        } catch (const core::ApiException&) {
            // Catches failures of the request and of the reload alike. The exception is fetched
            // inside the handler because std::current_exception() gives null outside of one.
            if (self) ui::showError(self, errorText(std::current_exception()));
        }
    }(QPointer<BrandsTab>(this), std::move(brand));
}

// ---- Couriers -----------------------------------------------------------------------

CouriersTab::CouriersTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("couriersTab"));
    list_ = new RecordList(QStringLiteral("/couriers"), false, this);
    buildRecordTab(this, list_, QStringLiteral("courierList"), &view_, &empty_, &refresh_,
                   [this](std::optional<QJsonObject> courier) { edit(std::move(courier)); });
    connect(list_, &RecordList::changed, this, &CouriersTab::redraw);
    redraw();
    kit::detach(this, reload(list_));
}

void CouriersTab::redraw()
{
    view_->clear();
    const QIcon icon = kit::icon(ui::glyph::courier, 22, kit::palette::color(kit::palette::accent));
    for (const QJsonObject& c : list_->rows) {
        const QJsonValue phone = c.value(QStringLiteral("phone"));
        // A phone stored as a number is turned into text as well. Without a phone the second text
        // is empty, which gives the lower one-line row.
        listRow(view_, nameOf(c), phone.isNull() || phone.isUndefined() ? QString() : phone.toVariant().toString(), icon);
    }
    showRecords(list_, view_, refresh_, empty_, "no_couriers");
}

// Works like the brand dialog, with two more answers for a courier that exists: "copied" and
// "regen". Only "save" uses the typed fields, so changes to them are dropped with the other
// answers.
void CouriersTab::edit(std::optional<QJsonObject> courier)
{
    [](QPointer<CouriersTab> self, std::optional<QJsonObject> courier) -> QCoro::Task<> {
        auto* dialog = new QWidget;
        dialog->setObjectName(QStringLiteral("courierDialog"));
        auto* col = new QVBoxLayout(dialog);
        col->setContentsMargins(24, 0, 24, 0);
        col->setSpacing(14);
        col->addWidget(ui::heading(courier ? nameOf(*courier) : core::tr(QStringLiteral("new_courier"))));
        auto* name = ui::lineEdit(courier ? nameOf(*courier) : QString());
        name->setObjectName(QStringLiteral("courierName"));
        const QJsonValue phoneValue = courier ? courier->value(QStringLiteral("phone")) : QJsonValue();
        auto* phone = ui::lineEdit(phoneValue.isString() ? phoneValue.toString() : QString());
        phone->setObjectName(QStringLiteral("courierPhone"));
        phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        // Starts empty for an existing courier as well, so the field does not show a PIN that was
        // set before; the extra caption is added in that case.
        auto* pin = ui::lineEdit(QString());
        pin->setObjectName(QStringLiteral("courierPin"));
        pin->setMaxLength(4);
        pin->setEchoMode(QLineEdit::Password);
        // Hints steer an on-screen keyboard but do not filter what is typed. The length limit
        // above is what the field itself enforces.
        pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        col->addWidget(ui::captioned(core::tr(QStringLiteral("name")), name));
        col->addWidget(ui::captioned(core::tr(QStringLiteral("phone")), phone));
        col->addWidget(ui::captioned(core::tr(QStringLiteral("courier_pin")), pin,
                                     courier ? std::optional<QString>(core::tr(QStringLiteral("courier_pin_keep"))) : std::nullopt));
        if (courier) {
            const QString token = courier->value(QStringLiteral("token")).toString();
            auto* links = new QHBoxLayout;
            auto* copy = new QPushButton(kit::icon(ui::glyph::link, 18, kit::palette::color(kit::palette::accent)),
                                         core::tr(QStringLiteral("copy_link")));
            copy->setObjectName(QStringLiteral("copyLink"));
            kit::setButtonKind(copy, kit::ButtonKind::text);
            // The link goes to the clipboard before the dialog closes. The answer "copied" then
            // only leads to a toast, with no request and no reload.
            QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, token] {
                QGuiApplication::clipboard()->setText(courierLink(token));
                kit::Navigator::popFrom(dialog, QStringLiteral("copied"));
            });
            links->addWidget(copy);
            links->addWidget(dialogButton(QStringLiteral("new_link"), QStringLiteral("regen"), dialog, kit::ButtonKind::text));
            links->addStretch(1);
            col->addLayout(links);
        }
        col->addLayout(recordDialogButtons(dialog, bool(courier)));
        name->setFocus();
        kit::ModalRoute::Options options;
        auto shown = kit::showAppDialog(self, dialog, options);
        const QString answer = (co_await shown).toString();
        const QString nameText = name->text().trimmed();
        const QString phoneText = phone->text().trimmed();
        QString pinText = pin->text().trimmed();
        // Empties the field as soon as its text has been read, ahead of the exits below, so each
        // way out leaves it cleared.
        pin->clear();
        if (!self || answer.isEmpty()) co_return;
        if (answer == QLatin1String("copied")) {
            kit::toast(self, core::tr(QStringLiteral("link_copied")));
            co_return;
        }
        // Has a value just for an existing courier. "delete" and "regen" are offered only there,
        // which is why both may use *id without a check.
        const std::optional<QString> id = courier ? std::optional<QString>(core::jsonText(courier->value(QStringLiteral("id")))) : std::nullopt;
        try {
            if (answer == QLatin1String("delete")) {
                auto request = deleteCourier(*id);
                co_await request;
            } else if (answer == QLatin1String("regen")) {
                auto request = regenerateCourierLink(*id);
                co_await request;
            } else if (!nameText.isEmpty()) {
                // Reached only with a name: saving a blank one sends nothing and goes on to the
                // reload. The first argument is true for a new courier, which has no id yet.
                const std::optional<QJsonObject> body = courierBody(!id, nameText, phoneText, pinText);
                // The local copy is no longer needed once the body is built, so it is emptied
                // before the error exit and the request.
                pinText.clear();
                // Without a body there is nothing to send, so the user gets the message about the
                // PIN and the coroutine ends without a reload.
                if (!body) {
                    ui::showError(self, core::tr(QStringLiteral("courier_pin_need")));
                    co_return;
                }
                auto request = saveCourier(id, *body);
                co_await request;
            }
            if (!self) co_return;
            auto reload = self->list_->load();
            co_await reload;
        } catch (const core::ApiException&) {
            if (self) ui::showError(self, errorText(std::current_exception()));
        }
    }(QPointer<CouriersTab>(this), std::move(courier));
}

}  // namespace catalog
