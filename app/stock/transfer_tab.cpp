/*
 * Builds a form that moves several variants from the session's current location to a chosen one
 * and posts them as one request. The constructor lays out the widgets once; followLocations then
 * refreshes origin and destinations whenever the store or the session reports a change, and swaps
 * the form for a plain text when there is nowhere to send to. Each entry of lines_ ties a variant
 * to its row widget and quantity field, so the typed text is read only when lines() is called.
 * addLine and send are coroutines that may outlast the tab, so they test a QPointer after waiting,
 * before they touch members.
 */
#include "stock/transfer_tab.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/detached.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "stock/item_picker.h"
#include "stock/stock_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace stock {

namespace {
// Goes through QVariant so that a numeric id and a text id both come out as text: 12 and "12"
// compare equal. A missing id gives an empty string.
QString idOf(const QJsonObject& o) { return o.value(QLatin1String("id")).toVariant().toString(); }
}  // namespace

TransferTab::TransferTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("transferTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    oneLocationText_ = kit::plainLabel(core::tr(QStringLiteral("one_location_only")), kit::TextRole::bodyMedium);
    oneLocationText_->setObjectName(QStringLiteral("transferOneLocation"));
    oneLocationText_->setWordWrap(true);
    oneLocationText_->setAlignment(Qt::AlignCenter);
    outer->addWidget(oneLocationText_, 1, Qt::AlignCenter);

    form_ = new QScrollArea;
    form_->setWidgetResizable(true);
    form_->setFrameShape(QFrame::NoFrame);
    form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    from_ = kit::plainLabel(QString(), kit::TextRole::titleSmall);
    from_->setWordWrap(true);
    column->addWidget(from_);

    to_ = new QComboBox;
    to_->setObjectName(QStringLiteral("transferTo"));
    to_->setMinimumHeight(44);
    column->addWidget(captioned(core::tr(QStringLiteral("to_location")), to_));

    auto* linesHolder = new QWidget;
    linesBox_ = new QVBoxLayout(linesHolder);
    linesBox_->setContentsMargins(0, 0, 0, 0);
    linesBox_->setSpacing(8);
    column->addWidget(linesHolder);

    auto* add = new kit::KitButton(kit::KitButton::Kind::Outlined, core::tr(QStringLiteral("add_item")),
                                   [this] { kit::detach(this, addLine()); }, glyph::plus);
    add->setObjectName(QStringLiteral("transferAdd"));
    add->setMinHeight(44);
    column->addWidget(add);

    notes_ = new QLineEdit;
    notes_->setObjectName(QStringLiteral("transferNotes"));
    notes_->setMinimumHeight(44);
    column->addWidget(captioned(core::tr(QStringLiteral("reason")), notes_));

    send_ = new BusyButton(core::tr(QStringLiteral("transfer")), [this] { kit::detach(this, send()); });
    send_->setObjectName(QStringLiteral("transferSend"));
    column->addWidget(send_);
    column->addStretch(1);
    form_->setWidget(body);
    outer->addWidget(form_);

    // The signals below report only later changes, so the first fill is made by hand; without it
    // the text and the unfilled form would both be visible.
    followLocations();
    // The shop's locations may change while the tab is open (a sync, a
    // location added in the settings): the destinations follow them.
    connect(&core::Store::instance(), &core::Store::changed, this, &TransferTab::followLocations);
    connect(&core::Session::instance(), &core::Session::changed, this, &TransferTab::followLocations);
}

void TransferTab::followLocations()
{
    const QString current = core::Session::instance().locationId();
    const QList<QJsonObject> locations = core::Store::instance().locations();
    const QList<QJsonObject> others = transferDestinations(locations, current);
    // send() tests this flag too, so no transfer starts while the form is hidden.
    oneLocation_ = others.isEmpty();
    oneLocationText_->setVisible(oneLocation_);
    form_->setVisible(!oneLocation_);

    QString fromName;
    // The name stays empty when no location has the current id; the label then ends at the colon.
    for (const QJsonObject& l : locations)
        if (idOf(l) == current) fromName = l.value(QLatin1String("name")).toString();
    from_->setText(core::tr(QStringLiteral("from_location")) + core::colon() + fromName);

    // The destinations are filled again only when they changed; the chosen
    // one stays chosen while it is still a destination.
    QList<QPair<QString, QString>> wanted;
    for (const QJsonObject& l : others) wanted.append({idOf(l), l.value(QLatin1String("name")).toString()});
    QList<QPair<QString, QString>> shown;
    for (int i = 0; i < to_->count(); ++i) shown.append({to_->itemData(i).toString(), to_->itemText(i)});
    // The pairs are compared in order, so a renamed or reordered location counts as a change,
    // while other store changes leave the combo box alone.
    if (wanted == shown) return;
    const QString chosen = to_->currentIndex() >= 0 ? to_->currentData().toString() : QString();
    // Stays in force to the end of the method, so listeners see neither the emptied list nor the
    // final setCurrentIndex.
    const QSignalBlocker quiet(to_);
    to_->clear();
    for (const auto& [id, name] : wanted) to_->addItem(name, id);
    // An empty combo box selects the first item added to it, so the choice is set explicitly:
    // findData gives -1 when the chosen id is gone, and the user has to choose again.
    to_->setCurrentIndex(chosen.isEmpty() ? -1 : to_->findData(chosen));
}

QList<TransferLine> TransferTab::lines() const
{
    QList<TransferLine> out;
    // The quantity is handed on as typed, unparsed; send() passes it to transferBody in this form.
    for (const Line& l : lines_) out.append({l.variantId, l.title, l.qty->text()});
    return out;
}

QLineEdit* TransferTab::qtyField(int line) const
{
    // Null for an index out of range, so callers have to test the result.
    return line >= 0 && line < lines_.size() ? lines_.at(line).qty : nullptr;
}

bool TransferTab::addItem(const QString& variantId, const QString& title)
{
    // A variant has at most one line. Adding it again returns false and leaves the quantity
    // already typed as it is.
    for (const Line& l : lines_)
        if (l.variantId == variantId) return false;
    Line line{variantId, title};
    line.row = new QWidget;
    auto* row = new QHBoxLayout(line.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* name = kit::plainLabel(title, kit::TextRole::bodyMedium);
    name->setWordWrap(true);
    row->addWidget(name, 1);
    // The namespace is spelled out because the member qtyField(int) hides the free function of the
    // same name.
    line.qty = stock::qtyField(QStringLiteral("1"));
    line.qty->setAlignment(Qt::AlignCenter);
    line.qty->setFixedWidth(88);
    row->addWidget(line.qty);
    auto* remove = new QToolButton;
    remove->setIcon(kit::icon(glyph::trash, 20, QColor::fromRgba(0xFFD32F2F)));
    remove->setIconSize(QSize(20, 20));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setAccessibleName(core::tr(QStringLiteral("delete")));
    QWidget* rowWidget = line.row;
    // The handler keeps the row widget, not its index, because indexes shift: after the first of
    // three lines goes, the third one is at 1. The size is read again on each turn, so going on
    // after the removal stays in range.
    connect(remove, &QToolButton::clicked, this, [this, rowWidget] {
        for (int i = 0; i < lines_.size(); ++i)
            if (lines_.at(i).row == rowWidget) removeLine(i);
    });
    row->addWidget(remove);
    linesBox_->addWidget(line.row);
    lines_.append(line);
    return true;
}

void TransferTab::removeLine(int line)
{
    if (line < 0 || line >= lines_.size()) return;
    // This can run inside the click handler of a button in that very row, so the widget is deleted
    // later, from the event loop. The line itself leaves lines_ at once.
    lines_.at(line).row->deleteLater();
    lines_.removeAt(line);
}

QCoro::Task<> TransferTab::addLine()
{
    QPointer<TransferTab> self(this);
    auto picked = pickItem(this);
    const core::ItemPtr item = co_await picked;
    // The tab may be gone by now, so self is tested before anything uses this. A null item adds
    // nothing.
    if (!self || !item) co_return;
    addItem(item->variantId, item->title());
}

QCoro::Task<> TransferTab::send()
{
    if (busy_ || oneLocation_) co_return;
    const QString to = to_->currentIndex() >= 0 ? to_->currentData().toString() : QString();
    // An empty result means the form can't be sent as filled in. busy_ isn't set yet, so the user
    // can correct it and press again.
    const auto body = transferBody(core::Session::instance().locationId(), to, lines(), notes_->text());
    if (!body) {
        kit::toast(this, core::tr(QStringLiteral("transfer_fill")), true);
        co_return;
    }
    QPointer<TransferTab> self(this);
    // Set before the first wait, so a second press during the request ends at the test on top.
    busy_ = true;
    send_->setBusy(true);
    try {
        auto sent = core::Api::instance().post(QStringLiteral("/inventory/transfer"), *body);
        co_await sent;
        // Comes before the test of self: the stock has moved even if the tab was closed meanwhile,
        // and this call needs no member.
        core::Store::instance().sync();
        if (!self) co_return;
        // Only the lines are cleared afterwards; the reason and the destination stay for a next
        // transfer.
        kit::toast(this, core::tr(QStringLiteral("transfer_done")));
        while (!lines_.isEmpty()) removeLine(0);
        busy_ = false;
        send_->setBusy(false);
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // The lines are kept after a failure, so the same transfer can be sent again.
        busy_ = false;
        send_->setBusy(false);
        kit::toast(this, kit::errorText(e), true);
    }
}

}  // namespace stock
