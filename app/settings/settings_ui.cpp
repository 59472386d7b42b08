/*
 * Builds the widgets the settings tabs have in common and runs their save, delete and upload
 * flows. The widget helpers mostly return unparented pieces that the caller places in a layout,
 * which then takes ownership. The coroutines share one pattern: hold the tab or form in a
 * QPointer, await the request, and touch the widget again only if it still exists. A save button
 * never changes state in place; saveWithButton has showSaveButton put a new one into the box that
 * saveHolder made. The only state shared by the whole program here is the count of syncs asked
 * for.
 */
#include "settings/settings_ui.h"

#include "settings/settings_rules.h"

#include "core/api_exception.h"
#include "core/offline_rules.h"
#include "core/api_client.h"
#include "core/photos.h"
#include "core/translations.h"
#include "kit/floating_button.h"
#include "kit/confirm_dialog.h"
#include "kit/desktop_gestures.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/home_shell_parts.h"
#include "shell/home_shell_store.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace settings::ui {

namespace {

// Keeps a floating button at the bottom end corner of its parent.
}  // namespace

QString err(const core::ApiException& e) { return kit::errorText(e); }

void error(QWidget* view, const QString& text) { kit::toast(view, text, true); }

void notice(QWidget* view, const QString& text) { kit::toast(view, text, false); }

// Deletion waits for the event loop, so the widget is hidden at once to keep the old content from
// showing beside its replacement.
void discard(QWidget* widget)
{
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

// A widget deletes its children, so a field left inside the old body would go with it. The
// explicit hide() also keeps the field hidden when the tab itself is next shown; it stays so until
// something calls show() on it.
void keepFields(QWidget* tab, const QList<QLineEdit*>& fields)
{
    for (QLineEdit* f : fields) {
        f->setParent(tab);
        f->hide();
    }
}

// The owner must not have a layout yet, because Qt refuses a second one. The returned holder is
// the widget to discard when the list is drawn anew, while `column` is where its rows go.
QWidget* listBody(QWidget* owner, QVBoxLayout** column)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget;
    *column = new QVBoxLayout(holder);
    (*column)->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(holder);
    return holder;
}

QLabel* centred(const QString& text, QWidget* parent)
{
    auto* label = kit::plainLabel(text, kit::TextRole::bodyMedium, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(24, 24, 24, 24);
    return label;
}

QWidget* spinnerBox()
{
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->addStretch(1);
    l->addWidget(new kit::Spinner(kit::palette::color(kit::palette::accent), 32, 3), 0, Qt::AlignCenter);
    l->addStretch(1);
    return box;
}

QLabel* muted(const QString& text, int size)
{
    return kit::plainLabel(text, kit::textStyle(kit::TextRole::bodySmall).withSize(size).font(), kit::palette::muted);
}

QLabel* bold(const QString& text, int size)
{
    return kit::plainLabel(text, kit::textStyle(kit::TextRole::titleSmall).withSize(size).withWeight(700).font(),
                           kit::palette::ink);
}

QLabel* plain(const QString& text) { return kit::plainLabel(text, kit::TextRole::bodyMedium); }

QAbstractButton* floatingButton(QWidget* parent, char32_t icon, std::function<void()> onTap)
{
    QAbstractButton* button = kit::floatingButton(parent, icon, std::move(onTap), 24);
    button->setObjectName(QStringLiteral("addFab"));
    return button;
}

// The row is itself the button, so its labels let mouse events through and a tap on the text
// counts as a tap on the row. The leading and trailing widgets are left as they are, so a button
// placed there keeps its own clicks. An invalid title colour means the normal ink colour.
ListRow::ListRow(QWidget* leading, const QString& title, const QString& subtitle, QWidget* trailing,
                 std::function<void()> onTap, QColor titleColor, QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    if (leading) row->addWidget(leading, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const kit::TextStyle ts = kit::textStyle(kit::TextRole::bodyLarge);
    title_ = kit::plainLabel(title, ts.font(), titleColor.isValid() ? titleColor.rgba() : kit::palette::ink);
    title_->setObjectName(QStringLiteral("rowTitle"));
    title_->setWordWrap(false);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title_);
    subtitle_ = muted(subtitle);
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty subtitle is hidden rather than left blank, so the layout gives it no height and the
    // title sits centred in the row.
    subtitle_->setVisible(!subtitle.isEmpty());
    subtitle_->setMaximumHeight(40);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    // Calling an empty std::function throws, so a row without an action needs this check.
    connect(this, &QAbstractButton::clicked, this, [onTap] { if (onTap) onTap(); });
}

// QAbstractButton draws nothing of its own, so the background and the pressed state are painted
// here; the labels are child widgets and appear on top.
void ListRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), isDown() ? kit::palette::color(kit::palette::rowRule) : QColor(Qt::white));
}

QWidget* divider(int indent)
{
    auto* holder = new QWidget;
    holder->setFixedHeight(1);
    auto* l = new QHBoxLayout(holder);
    l->setContentsMargins(indent, 0, 0, 0);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain child widget does not paint its palette's Window colour unless auto fill is on;
    // without this the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::line));
    line->setPalette(pal);
    l->addWidget(line);
    return holder;
}

QScrollArea* scrollColumn(QVBoxLayout** column, QMargins margins, int spacing)
{
    auto* area = new QScrollArea;
    // The inner widget follows the viewport's width, which lets wrapped labels reflow. With the
    // horizontal bar off, content that cannot shrink to that width is cut off at the side.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    // QScrollArea::setWidget() turns auto fill on for its widget. This attribute keeps the
    // background unpainted all the same, and with the viewport's fill off too, the page behind
    // shows through.
    inner->setAttribute(Qt::WA_TranslucentBackground);
    area->viewport()->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(margins);
    col->setSpacing(spacing);
    // The layout has to be on the inner widget before this call; Qt does not show the content
    // properly when it is added later.
    area->setWidget(inner);
    *column = col;
    return area;
}

QToolButton* barButton(char32_t icon, const QString& tooltip, std::function<void()> onTap)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(kit::icon(icon, 22, kit::palette::color(kit::palette::ink)));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, [onTap] { if (onTap) onTap(); });
    return button;
}

// The body gets all the height the bar leaves. The bar handed out through `bar` belongs to the
// page, so that pointer is good only as long as the page lives.
QWidget* page(const QString& title, QWidget* body, shell::ShellAppBar** bar)
{
    auto* pageWidget = new QWidget;
    pageWidget->setAutoFillBackground(true);
    auto* col = new QVBoxLayout(pageWidget);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* appBar = new shell::ShellAppBar(title);
    appBar->setAutoBack(true);
    col->addWidget(appBar);
    col->addWidget(body, 1);
    if (bar) *bar = appBar;
    return pageWidget;
}

QLineEdit* lineEdit(const QString& text, const QString& placeholder)
{
    auto* edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(44);
    return edit;
}

QWidget* captioned(const QString& caption, QWidget* field)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* label = kit::plainLabel(caption, kit::TextRole::labelMedium);
    col->addWidget(label);
    col->addWidget(field);
    return box;
}

// Whether the button is busy is settled when it is built, so a change of state means building
// another one.
QPushButton* saveButton(bool busy, const QString& label, std::function<void()> onPressed)
{
    auto* button = new QPushButton(busy ? QString() : label);
    kit::setButtonKind(button, kit::ButtonKind::filled);
    button->setMinimumHeight(48);
    if (busy) {
        // While busy the label gives way to the kit's white spinner.
        auto* l = new QHBoxLayout(button);
        l->setContentsMargins(12, 0, 12, 0);
        QWidget* spinner = kit::busyLabel(true, label);
        spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(spinner, 0, Qt::AlignCenter);
    }
    // The visible text is empty while busy, so the accessible name keeps telling screen readers
    // which button this is.
    button->setAccessibleName(label);
    button->setEnabled(!busy);
    QObject::connect(button, &QPushButton::clicked, button, [onPressed] { if (onPressed) onPressed(); });
    return button;
}

// The box is a QPointer to the holder's layout. Once the holder is destroyed it reads null, and a
// later showSaveButton call does nothing.
QWidget* saveHolder(QPointer<QVBoxLayout>* box, bool busy, std::function<void()> onPressed)
{
    auto* holder = new QWidget;
    *box = new QVBoxLayout(holder);
    (*box)->setContentsMargins(0, 0, 0, 0);
    (*box)->addWidget(saveButton(busy, core::tr(QStringLiteral("save")), std::move(onPressed)));
    return holder;
}

QPushButton* showSaveButton(QVBoxLayout* box, bool busy, std::function<void()> onPressed)
{
    if (!box) return nullptr;
    kit::clearLayout(box);
    QPushButton* button = saveButton(busy, core::tr(QStringLiteral("save")), std::move(onPressed));
    box->addWidget(button);
    return button;
}

ColourDot::ColourDot(const QColor& color, int diameter, bool ringed, QWidget* parent)
    : QAbstractButton(parent), color_(color), ringed_(ringed)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
}

void ColourDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (ringed_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kit::palette::color(kit::palette::ink), 3));
        // The pen is 3 wide and centred on its path, so an inset of 1.5 puts the ring's outer edge
        // exactly on the widget's edge. At a diameter of 36 the path runs from 1.5 to 34.5, the
        // ring covers 0 to 3 on each side, and 30 of the fill stay visible.
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

QWidget* refreshBar(QWidget* page, std::function<void()> onRefresh)
{
    // One F5 per page: the shortcut of an earlier bar would be ambiguous with
    // this one, and it would outlive the button it checks.
    for (QShortcut* old : page->findChildren<QShortcut*>(QStringLiteral("refreshShortcut"), Qt::FindDirectChildrenOnly)) delete old;
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 0);
    row->addStretch(1);
    row->addWidget(kit::installRefresh(page, std::move(onRefresh)));
    return bar;
}

// Loading and error matter only while the list is empty, and loading wins over an error. With rows
// present neither is shown, so a reload keeps the old rows in view. The empty state has no refresh
// bar.
bool listHead(QWidget* tab, QVBoxLayout* column, bool empty, bool loading, const std::optional<QString>& error,
              const QString& emptyText, std::function<void()> onRefresh)
{
    if (empty) {
        if (loading) column->addWidget(spinnerBox(), 1);
        else column->addWidget(centred(error.value_or(emptyText)), 1);
        return false;
    }
    if (onRefresh) column->addWidget(refreshBar(tab, std::move(onRefresh)));
    return true;
}

QCoro::Task<QJsonValue> sendRecord(const QString& collection, const std::optional<QJsonObject>& record, const QJsonObject& body)
{
    return sendRecord(collection, record, body, core::PostOptions{});
}

// `newOptions` applies to the POST alone and is ignored when an existing record is patched.
QCoro::Task<QJsonValue> sendRecord(const QString& collection, const std::optional<QJsonObject>& record, const QJsonObject& body,
                                   const core::PostOptions& newOptions)
{
    if (record) return core::Api::instance().patch(collection + QLatin1Char('/') + core::pathSegment(idOf(*record)), body);
    return core::Api::instance().post(collection, body, newOptions);
}

// The result tells whether the request succeeded, not whether a page was closed: if the form is
// destroyed during the wait, a successful save still gives true. Only an ApiException becomes a
// message and false; other exceptions reach the awaiting caller.
QCoro::Task<bool> saveAndClose(QWidget* form, QCoro::Task<QJsonValue> sending)
{
    QPointer<QWidget> self(form);
    try {
        co_await std::move(sending);
        if (self) kit::Navigator::popFrom(self, true);
        co_return true;
    } catch (const core::ApiException& e) {
        if (self) error(self, err(e));
    }
    co_return false;
}

QCoro::Task<> removeAndClose(QWidget* form, QString question, QString path)
{
    QPointer<QWidget> self(form);
    try {
        auto removing = kit::confirmAndDelete(form, question, path);
        const bool removed = co_await removing;
        // A false result leaves the form open without a message.
        if (!self || !removed) co_return;
        kit::Navigator::popFrom(self, true);
    } catch (const core::ApiException& e) {
        if (self) error(self, err(e));
    }
}

// `busy` is a raw pointer and has to live as long as the tab, which is why it is cleared only
// after the check that the tab still exists. `send` is held by value until its task is done, so
// what its lambda captured stays alive with it. If the box is destroyed meanwhile, the flag is
// still cleared and no button is drawn.
QCoro::Task<> saveWithButton(QWidget* tab, bool* busy, QPointer<QVBoxLayout> box, std::function<void()> onPressed,
                             std::function<QCoro::Task<>()> send)
{
    QPointer<QWidget> self(tab);
    *busy = true;
    showSaveButton(box, true, onPressed);
    try {
        auto sent = send();
        co_await sent;
        if (self) notice(self, core::tr(QStringLiteral("saved")));
    } catch (const core::ApiException& e) {
        if (self) error(self, err(e));
    }
    if (!self) co_return;
    *busy = false;
    showSaveButton(box, false, onPressed);
}

// Only a failure to pick is reported here; an exception from the upload passes to the caller, who
// has to handle it. An answer that is not a JSON object comes back as an empty object, which is
// not the same as none.
QCoro::Task<std::optional<QJsonObject>> pickAndUpload(QWidget* tab, int maxWidth, QString path, QString fallbackName)
{
    QPointer<QWidget> self(tab);
    std::optional<core::PickedPhoto> picked;
    try {
        auto picking = core::pickPhoto(platform::ImageSource::Gallery, maxWidth);
        picked = co_await picking;
    } catch (const std::runtime_error&) {
        if (self) error(self, core::tr(QStringLiteral("photo_failed")));
        co_return std::nullopt;
    }
    if (!self || !picked) co_return std::nullopt;
    // The file's own name, never the folder it came from.
    const QString name = picked->name.isEmpty() ? fallbackName : picked->name;
    auto request = core::Api::instance().upload(path, picked->bytes, name);
    const QJsonObject answer = (co_await request).toObject();
    if (!self) co_return std::nullopt;
    // A queued upload has no real answer from the server yet, so the caller gets none and must not
    // treat the photo as stored.
    if (answer.value(QStringLiteral("_queued")).toBool(false)) {
        notice(self, core::tr(QStringLiteral("st_photo_queued")));
        co_return std::nullopt;
    }
    co_return answer;
}

QVBoxLayout* dialogColumn(QWidget* dialog, const QString& title, int spacing)
{
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 0, 24, 0);
    col->setSpacing(spacing);
    col->addWidget(bold(title, 20));
    return col;
}

// `onConfirm` must not be empty, as it is connected without a check. It also has to close the
// dialog itself, since confirming does not do so here. The dialog is the context of both
// connections, so they end with it.
QPushButton* addDialogButtons(QHBoxLayout* row, QWidget* dialog, const QString& confirmText, const QString& confirmName,
                              std::function<void()> onConfirm)
{
    auto* cancel = new QPushButton(core::tr(QStringLiteral("cancel")));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { kit::Navigator::popFrom(dialog); });
    row->addWidget(cancel);
    auto* confirm = new QPushButton(confirmText);
    confirm->setObjectName(confirmName);
    kit::setButtonKind(confirm, kit::ButtonKind::filled);
    QObject::connect(confirm, &QPushButton::clicked, dialog, std::move(onConfirm));
    row->addWidget(confirm);
    return confirm;
}

QWidget* listPanel(QWidget* view) { return new kit::Panel(view); }

QWidget* formPanel(QWidget* view)
{
    auto* holder = new QWidget;
    auto* l = new QHBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    // The view takes the width first, up to 760, and the stretch gets only what is left. In a
    // holder 1000 wide the form has 760 with 240 empty at the end; at 600 it fills the whole
    // width.
    view->setMaximumWidth(760);
    l->addWidget(view, 1);
    l->addStretch(0);
    return new kit::Panel(holder);
}

namespace {
// Grows for the whole run and is never reset, so a check for one sync has to compare the count
// before and after.
int syncCount = 0;
}

void syncStore()
{
    ++syncCount;
    // A QCoro task starts at once and runs on after its Task object is destroyed, so dropping
    // `started` does not cancel the sync. The count has already gone up by then, whatever the
    // outcome.
    [[maybe_unused]] auto started = shell::ShellStore::instance().sync();
}

int syncRequests() { return syncCount; }

QString idOf(const QJsonObject& record) { return core::offline::idText(record.value(QStringLiteral("id"))); }

}  // namespace settings::ui
