/*
 * Draws a stocktake as a phone page or a desktop table and turns taps, typed codes and dialog
 * answers into calls on the stocktake document. The screen holds just view state (query, filter,
 * page, layout), while the lines live in the document, whose changed signal leads back to
 * redraw(). A redraw builds the whole content anew and drops the old one, and the single code
 * field is carried over between the two. Actions are coroutines that wait for a dialog, check that
 * the screen still exists and then await the document. CountDialog answers with a map of values,
 * with the remove marker, or with nothing when it is dismissed.
 */
#include "stock/stocktake_screen.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/detached.h"
#include "kit/facts.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/pager.h"
#include "kit/palette.h"
#include "kit/pills.h"
#include "kit/product_thumb.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "stock/item_picker.h"
#include "stock/stock_rules.h"
#include "stock/stock_widgets.h"
#include "stock/stocktake_doc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace stock {

// The text starts with a null character, which keeps the marker apart from ordinary words such as
// a reason code. count() compares the dialog's answer with it, so both sides have to use this
// constant.
const QString CountDialog::kRemoveLine = QString(QChar(0)) + QStringLiteral("remove");

namespace {

// Going through a variant gives text for an id that arrives as a number as well as for one that
// arrives as a string; QJsonValue::toString() alone would return an empty string for a number.
QString idOf(const QJsonObject& o) { return o.value(QLatin1String("id")).toVariant().toString(); }
// Tells a missing or null field from a real value. A countedQty of 0 is present, so a line counted
// as zero is not mistaken for an uncounted one.
bool present(const QJsonValue& v) { return !v.isNull() && !v.isUndefined(); }

// The plus is added here for values above zero; zero and negative values go to formatQty as they
// are.
QString signedQty(double v) { return (v > 0 ? QStringLiteral("+") : QString()) + core::formatQty(v); }

// Any status other than posted or cancelled, an empty one included, gets the draft colour.
QColor statusColor(const QString& status)
{
    if (status == QLatin1String("posted")) return green();
    if (status == QLatin1String("cancelled")) return red();
    return orange();
}

// A bar filled to a fraction, with rounded ends.
class ProgressBar : public QWidget {
public:
    // A width of zero or less leaves the horizontal size to the layout; the height is fixed at 8,
    // which is why a corner radius of 4 gives fully round ends.
    ProgressBar(double progress, int width, QWidget* parent = nullptr) : QWidget(parent), progress_(progress)
    {
        setFixedHeight(8);
        if (width > 0) setFixedWidth(width);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::palette::color(kit::palette::rowRule));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        // The fraction is held between 0 and 1, so a wrong figure cannot paint outside the track.
        // At a width of 180, a progress of 0.25 fills 45 pixels and 1.3 fills all 180.
        const qreal w = rect().width() * qBound(0.0, progress_, 1.0);
        // With nothing to fill, just the empty track painted above remains.
        if (w <= 0) return;
        p.setBrush(kit::palette::color(kit::palette::accent));
        // In a right-to-left layout the fill grows from the right edge: 45 filled pixels of 180
        // start at x = 135 instead of 0.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.drawRoundedRect(QRectF(rtl ? rect().width() - w : 0, 0, w, rect().height()), 4, 4);
    }

private:
    double progress_;
};

// The button shows an icon without text, so the tip doubles as the name that screen readers
// announce. With no parent given, the layout that takes the button sets its owner.
QToolButton* iconButton(char32_t glyph, const QString& tip, QWidget* parent = nullptr)
{
    auto* b = new QToolButton(parent);
    b->setIcon(kit::icon(glyph, 22));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

// A choice among several answers: one button per answer, in order.
class ChoiceDialog : public QWidget {
public:
    // An invalid value marks a choice that closes the dialog without an answer, just as dismissing
    // it does.
    struct Choice {
        QString label;
        QVariant value;
        kit::ButtonKind kind;
    };
    ChoiceDialog(const QString& title, const QString& message, const QList<Choice>& choices, bool vertical,
                 QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("stocktakeChoice"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 8, 24, 8);
        column->setSpacing(12);
        auto* t = kit::plainLabel(title, kit::TextRole::titleLarge);
        t->setWordWrap(true);
        column->addWidget(t);
        if (!message.isEmpty()) {
            auto* m = kit::plainLabel(message, kit::TextRole::bodyMedium);
            m->setWordWrap(true);
            column->addWidget(m);
        }
        // The layout is created without a parent; its buttons get theirs when it is added to the
        // column after the loop.
        QBoxLayout* buttons = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
        buttons->setSpacing(8);
        if (!vertical) buttons->addStretch(1);
        for (const Choice& c : choices) {
            auto* b = new QPushButton(c.label);
            b->setObjectName(QStringLiteral("choice_") + c.value.toString());
            kit::setButtonKind(b, c.kind);
            // The click handler runs long after the loop has ended, so it keeps its own copy of
            // the value rather than a reference to the choice.
            const QVariant value = c.value;
            connect(b, &QPushButton::clicked, this, [this, value] {
                if (value.isValid()) kit::Navigator::popFrom(this, value);
                else kit::Navigator::popFrom(this);
            });
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
    }
};

}  // namespace

// ---- CountDialog -------------------------------------------------------------------

CountDialog::CountDialog(const QJsonObject& line, bool hideExpected, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("countDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(12);
    auto* title = kit::plainLabel(line.value(QLatin1String("name")).toString(), kit::TextRole::titleLarge);
    title->setWordWrap(true);
    column->addWidget(title);
    // The expected quantity and the reason go together: a reason explains a difference, and
    // offering one would make no sense where the expected quantity is hidden or absent. In that
    // case no reason box is built and save() leaves the reason out of its answer.
    const bool offered = !hideExpected && present(line.value(QLatin1String("expectedQty")));
    if (offered)
        column->addWidget(kit::plainLabel(core::tr(QStringLiteral("expected")) + core::colon()
                                              + core::formatQty(core::asNum(line.value(QLatin1String("expectedQty")))),
                                          kit::TextRole::bodySmall));
    // An uncounted line opens with an empty field, while a line counted as zero opens with its
    // number. save() reads the field the same way, so saving without touching it keeps the two
    // cases apart.
    const QJsonValue counted = line.value(QLatin1String("countedQty"));
    field_ = qtyField(present(counted) ? core::formatQty(core::asNum(counted)) : QString());
    field_->setObjectName(QStringLiteral("countField"));
    column->addWidget(captioned(core::tr(QStringLiteral("counted")), field_));
    if (offered) {
        reasons_ = new QComboBox;
        reasons_->setObjectName(QStringLiteral("countReason"));
        reasons_->setMinimumHeight(44);
        // The first entry carries an invalid variant as its data, which count() later turns into a
        // JSON null, meaning no reason.
        reasons_->addItem(core::tr(QStringLiteral("st_reason_none")), QVariant());
        for (const char* r : {"spoilage", "theft", "error", "other"})
            reasons_->addItem(core::tr(QStringLiteral("st_reason_") + QLatin1String(r)), QString::fromLatin1(r));
        const QString had = line.value(QLatin1String("reason")).toString();
        // findData returns -1 for a reason that is not in the list; qMax turns that into index 0,
        // so the box shows the entry for no reason instead of standing blank.
        reasons_->setCurrentIndex(had.isEmpty() ? 0 : qMax(0, reasons_->findData(had)));
        column->addWidget(captioned(core::tr(QStringLiteral("st_reason")), reasons_));
    }
    auto* actions = new QHBoxLayout;
    auto* remove = new QPushButton(core::tr(QStringLiteral("st_remove_line")));
    remove->setObjectName(QStringLiteral("countRemove"));
    kit::setButtonKind(remove, kit::ButtonKind::text);
    // The local palette hides the function red() from here on, so the colour has to be asked for
    // as stock::red().
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, stock::red());
    remove->setPalette(red);
    // The dialog deletes nothing itself: it closes with the marker, and count() then has the
    // document remove the line.
    connect(remove, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this, kRemoveLine); });
    // On a line of its own: beside cancel and save it has no room on a phone.
    column->addWidget(remove, 0, Qt::AlignLeading);
    actions->addStretch(1);
    auto* cancel = new QPushButton(core::tr(QStringLiteral("cancel")));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    actions->addWidget(cancel);
    auto* saveButton = new QPushButton(core::tr(QStringLiteral("save")));
    saveButton->setObjectName(QStringLiteral("countSave"));
    kit::setButtonKind(saveButton, kit::ButtonKind::filled);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    actions->addWidget(saveButton);
    column->addLayout(actions);
    connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
}

void CountDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus is requested through the event queue, so it is set after the current show handling
    // has finished rather than in the middle of it.
    QMetaObject::invokeMethod(field_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

// Reads the field in four ways. Empty text means the count is to be cleared, text that is no
// number closes the dialog without an answer, a negative number keeps it open, and any other
// number is returned. So "" gives an empty counted value, "-3" stays for correction and "12" gives
// 12.
void CountDialog::save()
{
    const QString text = field_->text().trimmed();
    QVariantMap result;
    if (text.isEmpty()) {
        // The key is put in with an invalid value, so the answer is still a valid map: count()
        // reads it as clearing the count, which differs from a dismissed dialog, where nothing is
        // saved.
        result.insert(QStringLiteral("counted"), QVariant());
    } else {
        const auto qty = parseQty(text);
        if (!qty) {
            kit::Navigator::popFrom(this);  // not a number: nothing is sent
            return;
        }
        if (*qty < 0) {
            // No count is below zero: the dialog stays for another number.
            field_->selectAll();
            field_->setFocus();
            return;
        }
        result.insert(QStringLiteral("counted"), *qty);
    }
    // The reason key is present just when the box was built. An absent key and the entry for no
    // reason look alike to the reader of the map, which is why count() also passes on whether a
    // reason was offered.
    if (reasons_) result.insert(QStringLiteral("reason"), reasons_->currentData());
    kit::Navigator::popFrom(this, result);
}

// ---- StocktakeScreen ---------------------------------------------------------------

StocktakeScreen::StocktakeScreen(const QString& id, QWidget* parent)
    : QWidget(parent), doc_(new StocktakeDoc(id, this)), code_(new QLineEdit)
{
    // The code field is created once and outlives each redraw, so its text, cursor and signal
    // connections survive when the page around it is replaced.
    setObjectName(QStringLiteral("stocktakeScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::page));
    setPalette(pal);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    code_->setObjectName(QStringLiteral("stocktakeCode"));
    code_->setMinimumHeight(44);
    code_->setParent(this);
    // On the desktop the field doubles as the search box, so typing filters the table at once. On
    // a phone it takes codes alone, and searching has a field of its own.
    connect(code_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (desktop_) setQuery(text);
    });
    connect(code_, &QLineEdit::returnPressed, this, [this] {
        // The text is copied before anything is redrawn. On the desktop Enter turns the typed
        // search into a code, so the query is dropped first; otherwise the table would stay
        // filtered by the code while the scan is under way.
        const QString text = code_->text();
        if (desktop_) {
            // The desktop field is also shown for a stocktake that cannot be edited, where it
            // still searches; Enter must not start a scan there.
            if (!doc_->editable()) return;
            query_.clear();
            redraw();
        }
        kit::detach(this, scanCode(text));
    });
    connect(doc_, &StocktakeDoc::changed, this, [this] { redraw(); });
    connect(doc_, &StocktakeDoc::notice, this, [this](const QString& text, bool error) { kit::toast(this, text, error); });
    // Nothing is loaded yet, so this first drawing shows the phone page with its waiting state.
    // The load starts after the signals are connected, so its changes and notices reach the
    // screen.
    redraw();
    kit::detach(this, doc_->load());
}

void StocktakeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // This condition has to stay the same as the one in redraw(). If they differed, desktop_ would
    // never match here and each resize would rebuild the content. Resizing within one layout
    // rebuilds nothing.
    const bool wide = kit::isPc(this) && doc_->record();
    if (wide != desktop_) redraw();
}

// The page goes back to the first one, because the newly filtered list may be shorter than the
// page being viewed.
void StocktakeScreen::setFilter(const QString& filter)
{
    filter_ = filter;
    page_ = 0;
    redraw();
}

void StocktakeScreen::setQuery(const QString& text)
{
    // Clearing the code field after a scan arrives here through textChanged with a query that
    // Enter has already emptied; stopping at an equal text avoids another rebuild and keeps the
    // current page.
    if (query_ == text) return;
    query_ = text;
    page_ = 0;
    redraw();
}

// Rebuilds the content from the document and the view state. The order matters: the layout and the
// listed lines are settled first, the code field is then taken out of the old content, and the
// builders run last because they read both.
void StocktakeScreen::redraw()
{
    // Hiding the field below takes the focus from it, so the focus is noted now and given back at
    // the end; without this, each typed letter on the desktop would end the typing.
    const bool hadFocus = code_->hasFocus();
    desktop_ = kit::isPc(this) && doc_->record();
    // While expected quantities are hidden, a list of differing lines would give away what the
    // count should be, so all lines are listed instead. filter_ itself is left alone, and the
    // chosen filter takes effect again once the quantities may be shown.
    QString filter = filter_;
    if (doc_->hideExpected() && filter == QLatin1String("diff")) filter = QStringLiteral("all");
    // listed_ holds positions in the document's array of lines, not ids. They fit the array as it
    // is now, so both builders read the lines again within this same redraw.
    listed_ = listedLines(doc_->lines(), query_, filter);
    code_->setPlaceholderText(core::tr(desktop_ ? QStringLiteral("search") : QStringLiteral("scan_hint")));
    // The hint is cut in a narrow field: it is also the field's tooltip.
    code_->setToolTip(code_->placeholderText());
    // The icon differs between the layouts, and without this removal a further one would be added
    // on each redraw. actions() returns a copy of the list, so removing while looping does not
    // disturb the loop.
    for (QAction* a : code_->actions()) code_->removeAction(a);
    code_->addAction(kit::icon(desktop_ ? glyph::search : glyph::scan, 18, kit::palette::color(kit::palette::muted)),
                     QLineEdit::LeadingPosition);
    code_->hide();
    // The field goes back to the screen before the old content is dropped; as a child of that
    // content it would be destroyed with it. It stays hidden until a builder places it.
    code_->setParent(this);
    if (content_) {
        column_->removeWidget(content_);
        content_->hide();
        // Deletion is put off because a redraw is often started from inside the content, for
        // example by a filter chip or the pager. Deleting at once would destroy a widget whose own
        // signal is still being handled.
        content_->deleteLater();
    }
    content_ = desktop_ ? buildDesktop() : buildPhone();
    column_->addWidget(content_);
    if (hadFocus) code_->setFocus();
}

// Reads the record without checking it, so it may be called just when one is loaded;
// buildDesktop(), its one caller, is chosen under that condition.
QWidget* StocktakeScreen::statusPill() const
{
    const QString status = doc_->record()->value(QLatin1String("status")).toString();
    auto* pill = new kit::Pill(stocktakeStatusText(status, doc_->closingWaits()), stocktakeTone(status));
    pill->setObjectName(QStringLiteral("stocktakeStatus"));
    return pill;
}

// Builds the phone page and also the page for a record that is not loaded, whatever the width,
// since the desktop layout needs a record. The caller places the returned widget in the screen's
// layout.
QWidget* StocktakeScreen::buildPhone()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto& record = doc_->record();
    const bool editable = doc_->editable();
    const bool busy = doc_->busy();

    // The bar.
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto* back = iconButton(glyph::back, core::tr(QStringLiteral("back")));
    back->setObjectName(QStringLiteral("stocktakeBack"));
    connect(back, &QToolButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    barRow->addWidget(back);
    const QString title = record ? core::tr(QStringLiteral("sec_stocktakes")) + QStringLiteral(" №")
                                       + record->value(QLatin1String("number")).toVariant().toString()
                                 : QString();
    barRow->addWidget(kit::plainLabel(title, kit::TextRole::titleLarge), 1);
    if (editable) {
        auto* fillButton = iconButton(glyph::fill, core::tr(QStringLiteral("st_fill")));
        fillButton->setObjectName(QStringLiteral("stocktakeFill"));
        fillButton->setEnabled(!busy);
        connect(fillButton, &QToolButton::clicked, this, [this] { kit::detach(this, fillDoc()); });
        barRow->addWidget(fillButton);
    }
    column->addWidget(bar);

    // Without a record the page ends after the bar, which keeps the way back open. The state
    // widget gets the error text, or an empty text as long as no error is known.
    if (!record) {
        auto* state = new ListState(new QWidget);
        state->show(true, !doc_->error(), doc_->error().value_or(QString()));
        column->addWidget(state, 1);
        return page;
    }

    auto* body = new QWidget;
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(8);
    // The figures cover all lines of the stocktake, not the listed ones, so searching or filtering
    // does not change the progress or the totals.
    const StocktakeFigures figures = stocktakeFigures(doc_->lines());
    const QString status = record->value(QLatin1String("status")).toString();
    auto* statusRow = new QHBoxLayout;
    auto* statusLine = kit::plainLabel(stocktakeStatusText(status, doc_->closingWaits()) + QStringLiteral(" · ")
                                           + core::tr(QStringLiteral("counted")) + core::colon()
                                           + QString::number(figures.counted) + QStringLiteral(" / ")
                                           + QString::number(figures.total),
                                       kit::textFont(15, 600), statusColor(status).rgba());
    statusLine->setObjectName(QStringLiteral("stocktakeStatus"));
    statusRow->addWidget(statusLine, 1);
    // The totals are worth of differences, so they would reveal the expected quantities and are
    // left out while those are hidden.
    if (!doc_->hideExpected()) {
        const QString currency = core::Session::instance().currency();
        auto* totals = kit::plainLabel(QStringLiteral("-") + core::formatMoney(figures.minusTotal, currency)
                                           + QStringLiteral("  +") + core::formatMoney(figures.plusTotal, currency),
                                       kit::moneyFont(14, 600), kit::palette::ink);
        totals->setObjectName(QStringLiteral("stocktakeTotals"));
        statusRow->addWidget(totals);
    }
    inner->addLayout(statusRow);

    if (editable && StocktakeDoc::admin()) {
        auto* blind = new kit::SwitchRow(core::tr(QStringLiteral("st_blind")), core::tr(QStringLiteral("st_blind_hint")),
                                         doc_->blind(), [this](bool on) { setBlind(on); });
        blind->setObjectName(QStringLiteral("stocktakeBlind"));
        blind->setEnabled(!busy);
        inner->addWidget(blind);
    }
    // The code field has a place here just while lines may be changed. On a closed stocktake it
    // remains hidden under the screen, where redraw() has put it.
    if (editable) {
        auto* scanRow = new QHBoxLayout;
        scanRow->setSpacing(8);
        code_->setParent(nullptr);
        scanRow->addWidget(code_, 1);
        code_->show();
        // While an action runs the button gets an empty function in place of its handler, so a tap
        // then does not open the item picker. The redraw that follows a change of the busy flag
        // puts the handler back.
        auto* add = new kit::KitButton(kit::KitButton::Kind::Outlined, QString(),
                                       busy ? std::function<void()>() : [this] { kit::detach(this, addItem()); },
                                       glyph::plus);
        add->setObjectName(QStringLiteral("stocktakeAdd"));
        add->setMinHeight(44);
        // A square beside the field: the field keeps the rest for its hint.
        add->setPaddingX(13);
        add->setToolTip(core::tr(QStringLiteral("add_item")));
        scanRow->addWidget(add);
        inner->addLayout(scanRow);
    }
    auto* search = new kit::ToolbarSearch(core::tr(QStringLiteral("search")), {});
    search->setObjectName(QStringLiteral("stocktakeSearch"));
    search->setText(query_);
    // The query is stored at once but the redraw is queued, because it replaces the very field
    // that is sending this signal. Several letters typed before it runs are all in query_ by then.
    connect(search, &QLineEdit::textEdited, this, [this](const QString& text) {
        query_ = text;
        page_ = 0;
        QMetaObject::invokeMethod(this, [this] {
            const bool had = true;
            Q_UNUSED(had);
            redraw();
            // The redraw made a new search field, so it is looked up by name to give it back the
            // focus, with the cursor after the last letter. The lookup finds nothing if the layout
            // has changed to the desktop meanwhile.
            if (auto* s = content_->findChild<QLineEdit*>(QStringLiteral("stocktakeSearch"))) {
                s->setFocus();
                s->setCursorPosition(s->text().size());
            }
        }, Qt::QueuedConnection);
    });
    inner->addWidget(search);

    QList<kit::FilterChips::Item> chips{{QStringLiteral("all"), core::tr(QStringLiteral("st_filter_all")), std::nullopt},
                                        {QStringLiteral("uncounted"), core::tr(QStringLiteral("st_filter_uncounted")), std::nullopt}};
    if (!doc_->hideExpected())
        chips.append({QStringLiteral("diff"), core::tr(QStringLiteral("st_filter_diff")), std::nullopt});
    auto* filterChips = new kit::FilterChips(chips, filter_, [this](const QVariant& v) { setFilter(v.toString()); });
    filterChips->setObjectName(QStringLiteral("stocktakeFilters"));
    inner->addWidget(sidewaysStrip(filterChips, 0));
    column->addWidget(body);

    // The lines.
    auto* list = new RowsView;
    list->setObjectName(QStringLiteral("stocktakeLines"));
    const QJsonArray lines = doc_->lines();
    // Rows and ids are filled side by side, so a row number is also the index of its id. The tap
    // handler keeps its own copy of the ids and does not depend on listed_, which a later redraw
    // replaces.
    QList<ListRow> rows;
    QStringList ids;
    for (int i : listed_) {
        const QJsonObject line = lines.at(i).toObject();
        ListRow r;
        r.title = line.value(QLatin1String("name")).toString();
        const QJsonValue expected = line.value(QLatin1String("expectedQty"));
        if (!doc_->hideExpected() && present(expected)) {
            QString sub = core::tr(QStringLiteral("expected")) + core::colon() + core::formatQty(core::asNum(expected));
            const QString reason = line.value(QLatin1String("reason")).toString();
            if (!reason.isEmpty()) sub += QStringLiteral(" · ") + core::tr(QStringLiteral("st_reason_") + reason);
            r.subtitle << sub;
        }
        const QJsonValue counted = line.value(QLatin1String("countedQty"));
        // A dash stands for a line not counted yet, which must not look like a count of zero.
        r.trailing = present(counted) ? core::formatQty(core::asNum(counted)) : QStringLiteral("-");
        r.trailingWeight = 700;
        // A difference held by the line is taken as it is. Otherwise it is worked out when both
        // quantities are known and may be shown: 7 counted against 10 expected gives -3, shown in
        // red. A value that isDifference() does not accept is left out.
        std::optional<double> diff;
        if (present(line.value(QLatin1String("difference")))) diff = core::asNum(line.value(QLatin1String("difference")));
        else if (present(counted) && !doc_->hideExpected() && present(expected))
            diff = core::asNum(counted) - core::asNum(expected);
        if (diff && isDifference(*diff)) {
            r.trailingSub = signedQty(*diff);
            r.trailingSubColor = *diff > 0 ? green() : red();
        }
        r.tappable = editable && !busy;
        rows << r;
        ids << idOf(line);
    }
    list->rowsModel()->setRows(rows);
    list->onTap = [this, ids](int row) {
        // The row is checked against the ids captured with this list, so a tap reported outside
        // the rows does nothing.
        if (row >= 0 && row < ids.size()) kit::detach(this, count(ids.at(row)));
    };
    column->addWidget(list, 1);

    if (editable) {
        auto* foot = new QWidget;
        auto* footRow = new QHBoxLayout(foot);
        footRow->setContentsMargins(16, 8, 16, 16);
        footRow->setSpacing(12);
        auto* cancel = new kit::KitButton(kit::KitButton::Kind::Outlined, core::tr(QStringLiteral("cancel_po")),
                                          busy ? std::function<void()>() : [this] { kit::detach(this, cancelDoc()); });
        cancel->setObjectName(QStringLiteral("stocktakeCancel"));
        // The longer label keeps its whole width; the other button takes the rest.
        cancel->setMinimumWidth(cancel->sizeHint().width());
        footRow->addWidget(cancel, 1);
        // Posting is offered to the owner or an admin alone; anyone who may edit still sees the
        // cancel button, which then has the whole row.
        if (StocktakeDoc::admin()) {
            auto* postButton = new kit::KitButton(kit::KitButton::Kind::Filled, core::tr(QStringLiteral("post_stocktake")),
                                                  busy ? std::function<void()>() : [this] { kit::detach(this, postDoc()); });
            postButton->setObjectName(QStringLiteral("stocktakePost"));
            footRow->addWidget(postButton, 1);
        }
        column->addWidget(foot);
    }
    return page;
}

// Needs a loaded record, which it takes without a check; redraw() calls it under that condition.
// The header, filters, code field and table form the main column, and the side card stands beside
// it.
QWidget* StocktakeScreen::buildDesktop()
{
    const QJsonObject record = *doc_->record();
    const bool editable = doc_->editable();
    const bool busy = doc_->busy();
    const bool hidden = doc_->hideExpected();
    const StocktakeFigures figures = stocktakeFigures(doc_->lines());

    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Header.
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* back = iconButton(glyph::back, core::tr(QStringLiteral("back")));
    back->setObjectName(QStringLiteral("stocktakeBack"));
    connect(back, &QToolButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    head->addWidget(back);
    // The title and the progress keep their words whole: where the row is
    // short of room the progress goes under the title.
    auto* headline = new QWidget;
    headline->setObjectName(QStringLiteral("stocktakeHeadline"));
    auto* flow = new kit::FlowLayout(headline, 12, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    QString title = core::tr(QStringLiteral("sk_stocktake_n"));
    title.replace(QStringLiteral("{n}"), record.value(QLatin1String("number")).toVariant().toString());
    QLabel* titleLabel = kit::plainLabel(title, kit::textFont(22, 800), kit::palette::ink);
    titleLabel->setObjectName(QStringLiteral("stocktakeTitle"));
    titleLabel->setWordWrap(false);
    flow->addWidget(titleLabel);
    auto* progressRow = new QWidget;
    // The progress is given at least the title's height, so that the two line up when they share a
    // row; when the flow layout wraps, the progress moves below as one piece.
    progressRow->setMinimumHeight(titleLabel->sizeHint().height());
    auto* progressLine = new QHBoxLayout(progressRow);
    progressLine->setContentsMargins(0, 0, 0, 0);
    progressLine->setSpacing(12);
    QString progress = core::tr(QStringLiteral("sk_n_of_m"));
    // The translated pattern decides the order of the words, and the numbers are put in
    // afterwards: with 12 of 40 lines counted, {n} becomes 12 and {m} becomes 40.
    progress.replace(QStringLiteral("{n}"), QString::number(figures.counted))
        .replace(QStringLiteral("{m}"), QString::number(figures.total));
    auto* progressText = kit::plainLabel(progress, kit::moneyFont(14, 700), kit::palette::ink);
    progressText->setObjectName(QStringLiteral("stocktakeProgress"));
    progressText->setWordWrap(false);
    progressLine->addWidget(progressText);
    progressLine->addWidget(new ProgressBar(figures.progress, 180), 0, Qt::AlignVCenter);
    auto* percent = kit::plainLabel(QString::number(figures.percent()) + QStringLiteral("%"), kit::TextRole::bodySmall);
    percent->setObjectName(QStringLiteral("stocktakePercent"));
    percent->setWordWrap(false);
    progressLine->addWidget(percent);
    flow->addWidget(progressRow);
    head->addWidget(headline, 1);
    QWidget* status = statusPill();
    // The pill may not shrink below its full text, so in a narrow header the headline gives way
    // and wraps instead.
    status->setMinimumWidth(status->sizeHint().width());
    head->addWidget(status);
    if (editable) {
        auto* more = iconButton(glyph::more, core::tr(QStringLiteral("st_fill")));
        more->setObjectName(QStringLiteral("stocktakeMenu"));
        // The button has no action of its own; a click opens the menu straight away.
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        connect(menu->addAction(core::tr(QStringLiteral("st_fill"))), &QAction::triggered, this,
                [this] { kit::detach(this, fillDoc()); });
        connect(menu->addAction(core::tr(QStringLiteral("sk_add_item"))), &QAction::triggered, this,
                [this] { kit::detach(this, addItem()); });
        if (StocktakeDoc::admin()) {
            QAction* blind = menu->addAction(core::tr(QStringLiteral("sk_blind_mode")));
            blind->setCheckable(true);
            blind->setChecked(doc_->blind());
            // The new value is taken from the document, not from the tick that the click has just
            // changed. The menu is built again on redraw, so its mark follows what the document
            // holds.
            connect(blind, &QAction::triggered, this, [this] { setBlind(!doc_->blind()); });
        }
        QAction* cancel = menu->addAction(core::tr(QStringLiteral("cancel_po")));
        cancel->setObjectName(QStringLiteral("cancelAction"));
        connect(cancel, &QAction::triggered, this, [this] { kit::detach(this, cancelDoc()); });
        more->setMenu(menu);
        head->addWidget(more);
    }
    column->addLayout(head);

    // Filters and the add button.
    auto* filterRow = new QHBoxLayout;
    // The numbers on the chips count all lines, whatever is searched or filtered at the moment, so
    // they can be higher than the number of rows shown.
    QList<kit::FilterChips::Item> chips{{QStringLiteral("all"), core::tr(QStringLiteral("sk_all_items")), figures.total},
                                        {QStringLiteral("uncounted"), core::tr(QStringLiteral("sk_uncounted")),
                                         figures.uncounted()}};
    if (!hidden) chips.append({QStringLiteral("diff"), core::tr(QStringLiteral("sk_with_diff")), figures.differing});
    auto* filterChips = new kit::FilterChips(chips, filter_, [this](const QVariant& v) { setFilter(v.toString()); });
    filterChips->setObjectName(QStringLiteral("stocktakeFilters"));
    filterRow->addWidget(filterChips, 1);
    if (editable) {
        auto* add = kit::toolbarOutlined(core::tr(QStringLiteral("sk_add_item")),
                                         busy ? std::function<void()>() : [this] { kit::detach(this, addItem()); },
                                         glyph::plus);
        add->setObjectName(QStringLiteral("stocktakeAdd"));
        filterRow->addWidget(add, 0, Qt::AlignTop);
    }
    column->addLayout(filterRow);
    // The same field moves into the desktop page, on a closed stocktake too, because it is the
    // search box here. redraw() hid it explicitly, so it has to be shown explicitly once it is
    // placed.
    code_->setParent(nullptr);
    column->addWidget(code_);
    code_->show();

    // The table, in pages of 50.
    QList<kit::Col> cols{{core::tr(QStringLiteral("sk_product")), 6, false},
                         {hidden ? QString() : core::tr(QStringLiteral("sk_by_books")), 2, true},
                         {core::tr(QStringLiteral("sk_actual")), 4, true},
                         {hidden ? QString() : core::tr(QStringLiteral("sk_diff_col")), 2, true},
                         {core::tr(QStringLiteral("sk_counted_col")), 2, true}};
    auto* table = new QWidget;
    auto* tableColumn = new QVBoxLayout(table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    tableColumn->addWidget(new kit::TableHead(cols));
    auto* rowsBox = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    // Pages are counted over the listed lines, after search and filter: 120 of them give three
    // pages, the last one with 20 rows.
    const int pages = kit::pageCountOf(listed_.size());
    // page_ can lie past the end once lines were removed or filtered out, so the drawing uses a
    // bounded copy and never the stored number directly.
    const int pageNow = kit::boundPage(page_, pages);
    const QJsonArray lines = doc_->lines();
    for (int i : kit::pageOf(listed_, pageNow, kit::kListPageSize)) {
        const QJsonObject line = lines.at(i).toObject();
        const QString itemId = idOf(line);
        const QString name = line.value(QLatin1String("name")).toString();
        auto* product = new QWidget;
        auto* productRow = new QHBoxLayout(product);
        productRow->setContentsMargins(0, 0, 0, 0);
        productRow->setSpacing(10);
        auto* thumb = new kit::ProductThumb(line.value(QLatin1String("imageUrl")).toString(), name, 8);
        thumb->setFixedSize(44, 44);
        productRow->addWidget(thumb);
        productRow->addWidget(new kit::TextLine(name, kit::textFont(14, 700), kit::palette::color(kit::palette::ink)), 1);

        const QJsonValue expected = line.value(QLatin1String("expectedQty"));
        const QJsonValue counted = line.value(QLatin1String("countedQty"));
        auto* books = new kit::TextLine(!hidden && present(expected) ? core::formatQty(core::asNum(expected)) : QString(),
                                        kit::moneyFont(14, 600), kit::palette::color(kit::palette::ink));
        books->setAlign(kit::TextLine::Align::End);

        // This has to follow the same rule as step(): the count, else the expected quantity, else
        // zero. An uncounted line with 10 expected therefore has its minus button enabled and
        // steps from 10.
        const double base = present(counted) ? core::asNum(counted) : present(expected) ? core::asNum(expected) : 0.0;
        auto* actual = new QWidget;
        actual->setObjectName(QStringLiteral("actual_") + itemId);
        auto* actualRow = new QHBoxLayout(actual);
        actualRow->setContentsMargins(0, 0, 0, 0);
        actualRow->setSpacing(6);
        actualRow->addStretch(1);
        const auto stepButton = [](char32_t glyph, const QString& objectName) {
            auto* b = new QToolButton;
            b->setObjectName(objectName);
            b->setIcon(kit::icon(glyph, 16));
            b->setIconSize(QSize(16, 16));
            b->setFixedSize(34, 34);
            b->setCursor(Qt::PointingHandCursor);
            return b;
        };
        auto* minus = stepButton(glyph::minus, QStringLiteral("minus"));
        // Minus and plus stay usable while an action runs, since setQty() sends a line's counts
        // one after another. The count box below is disabled then, because count() does nothing
        // while the document is busy.
        minus->setEnabled(editable && base > 0);
        connect(minus, &QToolButton::clicked, this, [this, itemId] { step(itemId, -1); });
        auto* box = new QPushButton(present(counted) ? core::formatQty(core::asNum(counted)) : QStringLiteral("-"));
        box->setObjectName(QStringLiteral("countBox"));
        // Wide enough for a count of thousands ("1 200").
        box->ensurePolished();
        // The button is polished first so that the text is measured in its styled font. A text 20
        // pixels wide gets the minimum of 56, one 60 pixels wide gets 88.
        box->setFixedSize(std::max(56, box->fontMetrics().horizontalAdvance(box->text()) + 28), 34);
        box->setEnabled(editable && !busy);
        connect(box, &QPushButton::clicked, this, [this, itemId] { kit::detach(this, count(itemId)); });
        auto* plus = stepButton(glyph::plus, QStringLiteral("plus"));
        plus->setEnabled(editable);
        connect(plus, &QToolButton::clicked, this, [this, itemId] { step(itemId, +1); });
        actualRow->addWidget(minus);
        actualRow->addWidget(box);
        actualRow->addWidget(plus);

        // The cell is filled just from a difference held by the line; unlike the phone rows, none
        // is worked out here. Without one the cell stays empty, but it is still passed on, so the
        // cells keep matching the five columns.
        QWidget* diffCell = nullptr;
        const QJsonValue difference = line.value(QLatin1String("difference"));
        if (!hidden && present(difference)) {
            const double d = core::asNum(difference);
            // A value that does not count as a difference is neutral; otherwise a surplus and a
            // shortage get tones of their own.
            auto* pill = new kit::Pill(signedQty(d), !isDifference(d) ? kit::Tone::neutral : d > 0 ? kit::Tone::info : kit::Tone::warning);
            pill->setScaleToFit(true);
            diffCell = pill;
        }
        auto* check = new QCheckBox;
        check->setObjectName(QStringLiteral("counted"));
        check->setChecked(present(counted));
        check->setEnabled(editable);
        // clicked comes from the user alone, so setting the box from the record while building a
        // row does not send a count.
        connect(check, &QCheckBox::clicked, this, [this, itemId](bool on) { tick(itemId, on); });

        QList<kit::Cell> cells{product, books, actual, diffCell ? kit::Cell(diffCell) : kit::Cell(), check};
        auto* tile = new kit::TableRowTile(cols, cells);
        tile->setObjectName(QStringLiteral("line_") + itemId);
        rowsColumn->addWidget(tile);
    }
    rowsColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(rowsBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::makeTransparent(scroll);
    tableColumn->addWidget(scroll, 1);
    // One page needs no footer. Turning a page rebuilds the content, so the footer that calls this
    // is itself replaced.
    if (pages > 1)
        tableColumn->addWidget(new kit::PagerFooter(QString(), pageNow, pages, [this](int p) {
            page_ = p;
            redraw();
        }));
    column->addWidget(new kit::Panel(table), 1);

    // Side card.
    QList<QWidget*> children;
    children << new kit::CardTitle(core::tr(QStringLiteral("sk_discrepancies")));
    auto* summary = new QWidget;
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(0, 8, 0, 8);
    summaryRow->setSpacing(12);
    const bool none = figures.differing == 0;
    const kit::ToneColors tone = kit::toneColors(none ? kit::Tone::success : kit::Tone::warning);
    auto* tileIcon = new kit::IconTile(none ? glyph::circleCheck : glyph::alert, tone.foreground);
    summaryRow->addWidget(tileIcon, 0, Qt::AlignTop);
    auto* summaryTexts = new QVBoxLayout;
    QString positions = core::tr(QStringLiteral("sk_n_positions"));
    positions.replace(QStringLiteral("{n}"), QString::number(figures.differing));
    summaryTexts->addWidget(kit::plainLabel(positions, kit::textFont(16, 700), kit::palette::ink));
    auto* hint = kit::plainLabel(core::tr(none ? QStringLiteral("sk_no_diff_hint") : QStringLiteral("sk_diff_found_hint")),
                                 kit::TextRole::bodySmall);
    hint->setWordWrap(true);
    summaryTexts->addWidget(hint);
    summaryRow->addLayout(summaryTexts, 1);
    children << summary;
    children << new kit::FactRow(core::tr(QStringLiteral("sk_total_positions")), QString::number(figures.total));
    children << new kit::FactRow(core::tr(QStringLiteral("sk_counted_col")), QString::number(figures.counted));
    children << new kit::FactRow(core::tr(QStringLiteral("sk_left_to_count")), QString::number(figures.uncounted()));
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    children << rule;
    children << new kit::FactRow(core::tr(QStringLiteral("sk_diff_positions")), QString::number(figures.differing));
    QWidget* footer = nullptr;
    if (editable) {
        footer = new QWidget;
        auto* footColumn = new QVBoxLayout(footer);
        footColumn->setContentsMargins(0, 0, 0, 0);
        footColumn->setSpacing(8);
        if (StocktakeDoc::admin()) {
            auto* finish = new kit::KitButton(kit::KitButton::Kind::Filled, core::tr(QStringLiteral("sk_finish_st")),
                                              busy ? std::function<void()>() : [this] { kit::detach(this, postDoc()); });
            finish->setObjectName(QStringLiteral("stocktakePost"));
            finish->setMinHeight(48);
            footColumn->addWidget(finish);
        }
        // This button just closes the screen. There is nothing left to save: counts are sent as
        // they are made, and the queue that carries them outlives the screen, which is why it also
        // works while the document is busy.
        auto* draft = new kit::KitButton(kit::KitButton::Kind::Outlined, core::tr(QStringLiteral("sk_save_draft")),
                                         [this] { kit::Navigator::popFrom(this); });
        draft->setObjectName(QStringLiteral("stocktakeSaveDraft"));
        draft->setMinHeight(48);
        footColumn->addWidget(draft);
    }
    auto* card = new kit::SideCard(children, footer);
    card->setFixedWidth(380);
    auto* split = new kit::PcSplit(main);
    // The cast is not checked at run time, so it relies on the split having a horizontal box
    // layout; changing that layout's type means changing this line too.
    static_cast<QHBoxLayout*>(split->layout())->addWidget(card);
    return split;
}

// ---- Actions ------------------------------------------------------------------------

QCoro::Task<> StocktakeScreen::count(QString itemId)
{
    if (!doc_->editable() || doc_->busy()) co_return;
    const auto line = doc_->line(itemId);
    if (!line) co_return;
    // The screen can be closed while the dialog waits. The guarded pointer turns null then, and it
    // has to be tested after the wait before any member is used.
    QPointer<StocktakeScreen> self(this);
    auto* dialog = new CountDialog(*line, doc_->hideExpected());
    // Asked before waiting, because the dialog may no longer exist once its answer has arrived.
    const bool offered = dialog->reasonOffered();
    auto asked = kit::showAdaptiveModal(this, dialog);
    const QVariant result = co_await asked;
    if (!self || !result.isValid()) co_return;
    // The type tells the two answers apart: a string is the remove marker, a map holds the values
    // to save.
    if (result.typeId() == QMetaType::QString && result.toString() == CountDialog::kRemoveLine) {
        auto removing = doc_->removeLine(itemId);
        co_await removing;
        co_return;
    }
    const QVariantMap map = result.toMap();
    const QVariant counted = map.value(QStringLiteral("counted"));
    // A typed 0 becomes a count of zero, while an invalid value becomes no count at all, which
    // clears the line back to uncounted.
    const std::optional<double> qty = counted.isValid() && !counted.isNull() ? std::optional<double>(counted.toDouble())
                                                                             : std::nullopt;
    const QVariant reason = map.value(QStringLiteral("reason"));
    const QJsonValue reasonValue = reason.isValid() && !reason.isNull() ? QJsonValue(reason.toString()) : QJsonValue();
    // Whether a reason was offered goes along, so that the document can tell a reason set to none
    // from one the user was never asked about; both arrive as null.
    auto saving = doc_->saveCount(itemId, qty, offered, reasonValue);
    co_await saving;
}

// Sends a code and empties the field when the server has applied it. After a refusal the text
// stays, so it can be corrected or sent again. A blank code is ignored.
QCoro::Task<> StocktakeScreen::scanCode(QString code)
{
    if (code.trimmed().isEmpty()) co_return;
    QPointer<StocktakeScreen> self(this);
    auto scanning = doc_->scan(code);
    const bool applied = co_await scanning;
    if (!self || !applied) co_return;
    code_->clear();
    // The focus returns to the field so that the next code can be scanned without touching the
    // screen.
    code_->setFocus();
}

QCoro::Task<> StocktakeScreen::addItem()
{
    QPointer<StocktakeScreen> self(this);
    auto picked = pickItem(this);
    const core::ItemPtr item = co_await picked;
    // An empty item means that the picker was closed without a choice, so nothing is added.
    if (!self || !item) co_return;
    auto adding = doc_->addItem(item->variantId);
    co_await adding;
}

// Asks which items to fill the stocktake with. The value behind the chosen button, in_stock or
// all, is handed to the document as the mode; closing the dialog fills nothing.
QCoro::Task<> StocktakeScreen::fillDoc()
{
    QPointer<StocktakeScreen> self(this);
    auto* dialog = new ChoiceDialog(core::tr(QStringLiteral("st_fill_title")), QString(),
                                    {{core::tr(QStringLiteral("st_fill_in_stock")), QStringLiteral("in_stock"), kit::ButtonKind::outlined},
                                     {core::tr(QStringLiteral("st_fill_all")), QStringLiteral("all"), kit::ButtonKind::outlined}},
                                    true);
    auto asked = kit::showAdaptiveModal(this, dialog);
    const QVariant mode = co_await asked;
    if (!self || !mode.isValid()) co_return;
    auto filling = doc_->fill(mode.toString());
    co_await filling;
}

// Asks before posting, in one of two ways. With each line counted a plain confirmation is enough;
// with lines left uncounted the user has to choose between skipping them, taking them as zero and
// going back.
QCoro::Task<> StocktakeScreen::postDoc()
{
    QPointer<StocktakeScreen> self(this);
    // The number is taken once, before the dialog, and is used again after it, so the question
    // shown and the decision made from the answer rest on the same figure.
    const int uncounted = stocktakeFigures(doc_->lines()).uncounted();
    PostAnswer answer = PostAnswer::cancel;
    if (uncounted == 0) {
        const kit::ConfirmDialog::Texts q{core::tr(QStringLiteral("post_stocktake_q")), QString(),
                                          core::tr(QStringLiteral("cancel")), core::tr(QStringLiteral("done"))};
        auto asked = kit::confirm(this, q);
        const bool yes = co_await asked;
        answer = yes ? PostAnswer::yes : PostAnswer::cancel;
    } else {
        auto* dialog = new ChoiceDialog(core::tr(QStringLiteral("uncounted")) + core::colon() + QString::number(uncounted),
                                        core::tr(QStringLiteral("uncounted_hint")),
                                        {{core::tr(QStringLiteral("cancel")), QVariant(), kit::ButtonKind::text},
                                         {core::tr(QStringLiteral("skip_uncounted")), QStringLiteral("skip"), kit::ButtonKind::outlined},
                                         {core::tr(QStringLiteral("zero_uncounted")), QStringLiteral("zero"), kit::ButtonKind::filled}},
                                        false);
        auto asked = kit::showAdaptiveModal(this, dialog);
        const QVariant choice = co_await asked;
        // The cancel button and a dismissed dialog both give an invalid value, which equals
        // neither word, so anything but a clear choice ends as cancel.
        answer = choice == QVariant(QStringLiteral("skip"))   ? PostAnswer::skip
                 : choice == QVariant(QStringLiteral("zero")) ? PostAnswer::zero
                                                              : PostAnswer::cancel;
    }
    if (!self) co_return;
    const auto zero = zeroUncountedFor(uncounted, answer);
    // An empty result means that nothing is to be posted. Otherwise the value says whether
    // uncounted lines are posted as zero, so false still posts and must not be confused with an
    // empty result.
    if (!zero) co_return;
    auto posting = doc_->post(*zero);
    co_await posting;
}

// Cancels the stocktake after a confirmation; declining it, or losing the screen while the
// question is open, leaves the stocktake as it is.
QCoro::Task<> StocktakeScreen::cancelDoc()
{
    QPointer<StocktakeScreen> self(this);
    const kit::ConfirmDialog::Texts q{core::tr(QStringLiteral("cancel_stocktake_q")), QString(),
                                      core::tr(QStringLiteral("cancel")), core::tr(QStringLiteral("done"))};
    auto asked = kit::confirm(this, q, true);
    const bool yes = co_await asked;
    if (!self || !yes) co_return;
    auto cancelling = doc_->cancel();
    co_await cancelling;
}

// Used by the phone switch and the desktop menu alike. Nothing is awaited here: the result comes
// back through the document's signals.
void StocktakeScreen::setBlind(bool on) { kit::detach(this, doc_->setBlind(on)); }

// Changes a count by one press of minus or plus. The line is read again at the click, since the
// button knows just its id; as setQty() shows a count at once, quick presses build on each other.
void StocktakeScreen::step(const QString& itemId, int delta)
{
    const auto line = doc_->line(itemId);
    if (!line || !doc_->editable()) return;
    const QJsonValue counted = line->value(QLatin1String("countedQty"));
    const QJsonValue expected = line->value(QLatin1String("expectedQty"));
    const double base = present(counted) ? core::asNum(counted) : present(expected) ? core::asNum(expected) : 0.0;
    // A press of minus at zero is ignored, so stepping starts no count below zero. A plus on a
    // line with neither a count nor an expected quantity steps from 0.
    if (delta < 0 && base <= 0) return;
    doc_->setQty(itemId, steppedCount(base, delta));
}

// Ticking a line accepts the expected quantity as its count, so with 10 expected the line is
// counted as 10. Unticking sends no count, which makes the line uncounted again, whatever number
// it had.
void StocktakeScreen::tick(const QString& itemId, bool counted)
{
    const auto line = doc_->line(itemId);
    if (!line || !doc_->editable()) return;
    doc_->setQty(itemId, counted ? std::optional<double>(core::asNum(line->value(QLatin1String("expectedQty"))))
                                 : std::nullopt);
}

}  // namespace stock
