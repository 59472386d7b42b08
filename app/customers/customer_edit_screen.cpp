/*
 * Shows the page that adds or edits a customer and gathers its input in form_. The constructor
 * lays out the page from the record, then loadLists() fetches the shop's tags and sources and
 * rebuilds just those two parts. Gender, source, tags, birthday and new events go into form_ as
 * they are chosen, while the text fields are copied there by readFields() at the start of a save.
 * save() checks the form, sends it through saveCustomer() and closes the page with true once it is
 * saved. The page can go away during a wait, so the coroutines hold it by a QPointer and test that
 * before using it.
 */
#include "customers/customer_edit_screen.h"

#include "customers/customer_dialogs.h"
#include "customers/customer_record.h"
#include "customers/customers_widgets.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store_fields.h"
#include "kit/date_picker.h"
#include "kit/detached.h"
#include "kit/store_fields_form.h"
#include "core/translations.h"
#include "shell/home_shell_parts.h"
#include "kit/flow.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace customers {

namespace {

using core::t;

// A selectable tag: a dot in the tag's colour and the name.
class TagChip : public QPushButton {
public:
    // A chip given a dot can be checked; one without, like the "new tag" chip with its plus glyph,
    // is a plain button.
    TagChip(const QString& name, std::optional<QColor> dot, std::optional<char32_t> glyph = std::nullopt)
        : name_(name), dot_(dot), glyph_(glyph)
    {
        setCheckable(dot.has_value());
        setCursor(Qt::PointingHandCursor);
        setText(name);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    // The name's width is capped at 260, and 42 is added for the mark and margins: a name 100 wide
    // gives 142, one 400 wide gives 302. paintEvent() uses 40 of those 42, which leaves the text 2
    // to spare.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(kit::textFont(14, 500));
        return {std::min(fm.horizontalAdvance(name_), 260) + 24 + 18, 36};
    }
    // Lets a narrow row squeeze the chip below its hint; the name is then elided.
    QSize minimumSizeHint() const override { return {60, 36}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        QPainterPath box;
        // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn sharp and
        // not cut off at the edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(box, QColor::fromRgba(on ? kit::palette::selectionFill : kit::palette::white));
        p.setPen(QPen(QColor::fromRgba(on ? kit::palette::accent : kit::palette::line), 1));
        p.drawPath(box);
        // The chip is painted by hand, so Qt does not mirror it; the mark and the text are moved
        // here for right-to-left languages.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // At a width of 142 the mark starts at 12, or at 118 when mirrored, 12 from the edge
        // either way.
        const QRect mark = rtl ? QRect(width() - 24, 12, 12, 12) : QRect(12, 12, 12, 12);
        if (dot_) {
            p.setPen(Qt::NoPen);
            p.setBrush(*dot_);
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        } else if (glyph_) {
            // Widens the 12-pixel mark by 2 on each side to fit the glyph's size of 16.
            kit::paintIcon(p, QRectF(mark).adjusted(-2, -2, 2, 2), *glyph_, 16, QColor::fromRgba(kit::palette::accent));
        }
        p.setFont(kit::textFont(14, 500));
        p.setPen(QColor::fromRgba(on ? kit::palette::accent : kit::palette::ink));
        // The 30 on the mark's side covers its margin of 12, its width of 12 and a gap of 6.
        const QRect text = rtl ? rect().adjusted(10, 0, -30, 0) : rect().adjusted(30, 0, -10, 0);
        kit::drawText(p, text, Qt::AlignVCenter | kit::readingAlign(this, false) | Qt::TextSingleLine,
                      p.fontMetrics().elidedText(name_, Qt::ElideRight, text.width()));
    }

private:
    QString name_;
    std::optional<QColor> dot_;
    std::optional<char32_t> glyph_;
};

// The control becomes a child of the returned box. The box has a vertical layout, to which a
// caller can add more, as build() does with the discount hint.
QWidget* labelled(const QString& label, QWidget* control)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(plainLabel(label, 14, 500, kit::palette::muted));
    column->addWidget(control);
    return box;
}

// takeAt() hands over the item, so it is deleted here. A nested layout is its own item and must be
// emptied before that delete. rebuildEvents() can get here from a click on a button inside a row
// being removed, so widgets go to discardWidget() and are not deleted directly.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) shell::discardWidget(w);
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}

// Empty while the session has no organisation.
QString storeType()
{
    const auto& org = core::Session::instance().org();
    return org ? jsonText(org->value(QLatin1String("storeType"))) : QString();
}

}  // namespace

// form_ is made first because build() fills the widgets from it, and build() runs before
// loadLists(), whose answers rebuild widgets that must exist by then.
CustomerEditScreen::CustomerEditScreen(std::optional<QJsonObject> record, QWidget* parent)
    : QWidget(parent), form_(std::move(record), storeType())
{
    setObjectName(QStringLiteral("customerEditScreen"));
    build();
    kit::detach(this, [this] { return loadLists(); });
}

// Both requests are started before either is awaited. Each swallows its own ApiException, so a
// failed list leaves the other unharmed and listsLoaded() is still emitted.
QCoro::Task<> CustomerEditScreen::loadLists()
{
    QPointer<CustomerEditScreen> self(this);
    // The page is passed as a parameter, not captured. Parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, a temporary that is gone after this
    // statement although the coroutine is still waiting.
    auto tags = [](QPointer<CustomerEditScreen> self) -> QCoro::Task<> {
        try {
            auto request = core::Api::instance().all(QStringLiteral("/tags"));
            const QList<QJsonObject> rows = co_await std::move(request);
            if (!self) co_return;
            self->form_.shopTags = rows;
            self->rebuildTags();
        } catch (const core::ApiException&) {
        }
    }(self);
    auto sources = [](QPointer<CustomerEditScreen> self) -> QCoro::Task<> {
        try {
            auto request = core::Api::instance().get(QStringLiteral("/customer-sources"));
            const QJsonValue answer = co_await std::move(request);
            if (!self) co_return;
            // Until this arrives the source box offers what the form yields without the shop's
            // list.
            self->form_.shopSources = maps(answer);
            self->rebuildSources();
        } catch (const core::ApiException&) {
        }
    }(self);
    co_await std::move(tags);
    co_await std::move(sources);
    if (self) Q_EMIT self->listsLoaded();
}

// Runs once, from the constructor. Each rebuild call below comes after the widget it fills has
// been created.
void CustomerEditScreen::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new shell::ShellAppBar(form_.isNew() ? t("new_customer") : t("edit_customer"));
    bar->setAutoBack(true);
    outer->addWidget(bar);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("customerEditBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);

    // The key serves as the object name and as the entry in fields_, by which readFields() finds
    // the text again; the two places must use the same keys.
    const auto line = [this](const QString& key, const QString& value) {
        auto* edit = new QLineEdit(value);
        edit->setObjectName(key);
        fields_.insert(key, edit);
        return edit;
    };
    const auto area = [this](const QString& key, const QString& value, int lines) {
        auto* edit = new QPlainTextEdit(value);
        edit->setObjectName(key);
        // Tab moves on to the next control and is not typed into the text.
        edit->setTabChangesFocus(true);
        const QFontMetrics fm(edit->font());
        // The height is fixed by the number of lines: at a line spacing of 18, two lines give 36 +
        // 24 = 60. Longer text scrolls inside.
        edit->setFixedHeight(fm.lineSpacing() * lines + 24);
        areas_.insert(key, edit);
        return edit;
    };

    column->addWidget(labelled(t("name"), line(QStringLiteral("name"), form_.name)));
    QLineEdit* phone = line(QStringLiteral("phone"), form_.phone);
    // Input method hints steer on-screen keyboards; they do not check what is typed on a real one.
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(labelled(t("phone"), phone));
    QLineEdit* email = line(QStringLiteral("email"), form_.email);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(labelled(t("email"), email));

    birthday_ = new QPushButton;
    birthday_->setObjectName(QStringLiteral("birthday"));
    birthday_->setIcon(kit::icon(icon::birthday, 18, QColor::fromRgba(kit::palette::accent)));
    kit::setButtonKind(birthday_, kit::ButtonKind::outlined);
    connect(birthday_, &QPushButton::clicked, this, [this] { kit::detach(this, [this] { return pickBirthday(); }); });
    column->addWidget(birthday_);
    refreshBirthday();

    gender_ = new QComboBox;
    gender_->setObjectName(QStringLiteral("gender"));
    gender_->addItem(QStringLiteral("-"), QString());
    gender_->addItem(t("gender_men"), QStringLiteral("male"));
    gender_->addItem(t("gender_women"), QStringLiteral("female"));
    gender_->addItem(t("cu_gender_other"), QStringLiteral("other"));
    // findData() gives -1 for a value not in the list, which becomes row 0, "-". The handler is
    // connected after this, so such a value stays in the form until another gender is picked.
    gender_->setCurrentIndex(std::max(0, gender_->findData(form_.gender)));
    connect(gender_, &QComboBox::currentIndexChanged, this, [this] { form_.gender = gender_->currentData().toString(); });
    column->addWidget(labelled(t("gender"), gender_));

    source_ = new QComboBox;
    source_->setObjectName(QStringLiteral("source"));
    // activated fires on the user's choice alone. With currentIndexChanged, the clearing and
    // refilling in rebuildSources() would overwrite the form's source.
    connect(source_, &QComboBox::activated, this, [this] { form_.setSource(source_->currentData().toString()); });
    column->addWidget(labelled(t("cu_source_q"), source_));
    rebuildSources();

    column->addWidget(labelled(QStringLiteral("Instagram"), line(QStringLiteral("instagram"), form_.instagram)));
    column->addWidget(labelled(QStringLiteral("Telegram"), line(QStringLiteral("telegram"), form_.telegram)));
    column->addWidget(labelled(t("address"), area(QStringLiteral("address"), form_.address, 2)));
    // Whether the two size rows exist is up to the form, so fields_ may lack their keys.
    if (form_.clothingSize()) column->addWidget(labelled(t("clothing_size"), line(QStringLiteral("clothing"), form_.clothing)));
    if (form_.shoeSize()) column->addWidget(labelled(t("shoe_size"), line(QStringLiteral("shoe"), form_.shoe)));

    const QList<QJsonObject> storeFields = core::storeFieldsFor(QStringLiteral("customer"), form_.storeType());
    if (!storeFields.isEmpty()) {
        // Works on form_.custom through the pointer, which is why readFields() has no line for
        // these values.
        storeForm_ = new kit::StoreFieldsForm(storeFields, &form_.custom, [] {});
        column->addWidget(storeForm_);
    }

    column->addWidget(plainLabel(t("tab_tags"), 16, 700));
    tagBox_ = new QWidget;
    tagBox_->setObjectName(QStringLiteral("tags"));
    // The layout installs itself on tagBox_, which owns it; it is reached later through
    // tagBox_->layout().
    new kit::FlowLayout(tagBox_, 8, 8);
    column->addWidget(tagBox_);
    rebuildTags();

    QLineEdit* discount = line(QStringLiteral("discount"), form_.discount);
    discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* discountBox = labelled(t("personal_discount"), discount);
    discountBox->layout()->addWidget(plainLabel(t("cu_discount_hint"), 12, 400, kit::palette::muted, true));
    column->addWidget(discountBox);
    column->addWidget(labelled(t("notes"), area(QStringLiteral("notes"), form_.notes, 3)));

    // Events are gathered here for a new customer, who has no id yet to write them to. An existing
    // customer's events are written from the card, through CustomerCard::saveEvent().
    if (form_.isNew()) {
        column->addWidget(plainLabel(t("events"), 16, 700));
        auto* events = new QWidget;
        eventsColumn_ = new QVBoxLayout(events);
        eventsColumn_->setContentsMargins(0, 0, 0, 0);
        eventsColumn_->setSpacing(4);
        column->addWidget(events);
        newEvent_ = new QPushButton(t("cu_new_event"));
        newEvent_->setObjectName(QStringLiteral("newEvent"));
        newEvent_->setIcon(kit::icon(icon::plus, 18, QColor::fromRgba(kit::palette::accent)));
        kit::setButtonKind(newEvent_, kit::ButtonKind::outlined);
        connect(newEvent_, &QPushButton::clicked, this, [this] { kit::detach(this, [this] { return addEvent(); }); });
        column->addWidget(newEvent_);
    }

    save_ = new QPushButton(t("save"));
    save_->setObjectName(QStringLiteral("save"));
    kit::setButtonKind(save_, kit::ButtonKind::filled);
    save_->setMinimumHeight(52);
    // Goes through startSave(), not save(), so that the button is freed however the save ends.
    connect(save_, &QPushButton::clicked, this, [this] { startSave(); });
    column->addSpacing(8);
    column->addWidget(save_);
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    kit::makeTransparent(scroll);
    outer->addWidget(scroll, 1);
}

// Null for a key without a field, such as "shoe" when that row was not built.
QLineEdit* CustomerEditScreen::field(const QString& key) const { return fields_.value(key); }
QPlainTextEdit* CustomerEditScreen::textArea(const QString& key) const { return areas_.value(key); }

// The "newTag" chip is in the list too, as it is also a button directly inside the box.
QList<QPushButton*> CustomerEditScreen::tagChips() const
{
    return tagBox_ ? tagBox_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly) : QList<QPushButton*>();
}

// Makes all chips anew from form_, so selections survive as long as they are in the form. Runs at
// build time, when the shop's tags arrive and after a tag is added.
void CustomerEditScreen::rebuildTags()
{
    if (!tagBox_) return;
    clearLayout(tagBox_->layout());
    for (const QJsonObject& tag : std::as_const(form_.shopTags)) {
        const QString id = jsonText(tag.value(QLatin1String("id")));
        auto* chip = new TagChip(jsonText(tag.value(QLatin1String("name"))), core::hexColor(jsonText(tag.value(QLatin1String("color")))));
        chip->setObjectName(QStringLiteral("tag:") + id);
        // Set before the handler is connected, so showing the state does not write it back to the
        // form.
        chip->setChecked(form_.hasTag(id));
        // The id is captured by value, as the loop's variable is gone when the chip is clicked.
        connect(chip, &QPushButton::toggled, this, [this, id](bool on) { form_.setTag(id, on); });
        tagBox_->layout()->addWidget(chip);
    }
    auto* add = new TagChip(t("cu_new_tag"), std::nullopt, icon::plus);
    add->setObjectName(QStringLiteral("newTag"));
    connect(add, &QPushButton::clicked, this, [this] { kit::detach(this, [this] { return newTag(); }); });
    tagBox_->layout()->addWidget(add);
}

// Called once with what the form has and again when the shop's sources arrive. The choice is taken
// from the form each time, not from the box.
void CustomerEditScreen::rebuildSources()
{
    if (!source_) return;
    source_->clear();
    // The empty choice is shown as "-" but keeps an empty string as its data, and the data is what
    // goes to the form.
    for (const QString& name : form_.sourceChoices()) source_->addItem(name.isEmpty() ? QStringLiteral("-") : name, name);
    source_->setCurrentIndex(std::max(0, source_->findData(form_.source())));
}

// Does nothing on an existing customer's page, which has no events column.
void CustomerEditScreen::rebuildEvents()
{
    if (!eventsColumn_) return;
    clearLayout(eventsColumn_);
    for (int i = 0; i < form_.events.size(); ++i) {
        const PendingEvent& e = form_.events.at(i);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("pendingEvent"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        line->addWidget(kit::iconLabel(icon::event, 20, QColor::fromRgba(kAmberIcon)));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(plainLabel(e.title, 15, 500));
        texts->addWidget(plainLabel(dayText(e.date), 13, 400, kit::palette::muted));
        line->addLayout(texts, 1);
        QToolButton* remove = iconButton(icon::trash, t("delete"));
        // The index is the row's place when it was made. Removing the second of three events moves
        // the third to index 1, so all rows are made again to renumber their buttons; the bounds
        // test covers an index that has gone stale.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i < form_.events.size()) form_.events.removeAt(i);
            rebuildEvents();
        });
        line->addWidget(remove);
        eventsColumn_->addWidget(row);
    }
}

void CustomerEditScreen::refreshBirthday()
{
    birthday_->setText(form_.birthday ? t("birthday") + core::colon() + dayText(*form_.birthday) : t("birthday"));
}

// Must run before form_ is checked or sent, since typing alone does not change the form. A key
// without a field reads as empty text.
void CustomerEditScreen::readFields()
{
    const auto text = [this](const char* key) {
        QLineEdit* f = fields_.value(QString::fromLatin1(key));
        return f ? f->text() : QString();
    };
    form_.name = text("name");
    form_.phone = text("phone");
    form_.email = text("email");
    form_.instagram = text("instagram");
    form_.telegram = text("telegram");
    form_.discount = text("discount");
    form_.clothing = text("clothing");
    form_.shoe = text("shoe");
    // The address and notes areas are built for every customer, so they are used without a null
    // test.
    form_.address = areas_.value(QStringLiteral("address"))->toPlainText();
    form_.notes = areas_.value(QStringLiteral("notes"))->toPlainText();
}

// Keeps the flag and the button together; startSave() and save() refuse to start while the flag is
// set.
void CustomerEditScreen::setSaving(bool saving)
{
    saving_ = saving;
    save_->setEnabled(!saving);
    save_->setText(saving ? QStringLiteral("…") : t("save"));
}

void CustomerEditScreen::startSave()
{
    if (saving_) return;  // one save at a time
    // Whatever ends the save, "Save" is offered again while the page stays.
    kit::detach(this, [this] { return save(); }, [self = QPointer<CustomerEditScreen>(this)] {
        // A refused save has already cleared the flag in save(), and then nothing is left to do
        // here.
        if (self && self->saving_) self->setSaving(false);
    });
}

// A problem in the form stops the save before anything is sent, and the page stays open with its
// input.
QCoro::Task<> CustomerEditScreen::save()
{
    if (saving_) co_return;
    readFields();
    // A translation key, empty when the form can be sent.
    const QString problem = form_.problem();
    if (!problem.isEmpty()) {
        kit::toast(this, core::tr(problem), true);
        co_return;
    }
    QPointer<CustomerEditScreen> self(this);
    setSaving(true);
    auto sent = saveCustomer(form_);
    const SaveResult result = co_await std::move(sent);
    // Comes before the test of self, so it is reached even if the page has gone, with a null
    // context then. Each refused event gets its own line.
    if (!result.refusedEvents.isEmpty()) kit::toast(self ? self.data() : nullptr, result.refusedEvents.join(QLatin1Char('\n')), true);
    if (!self) co_return;
    // The page stays open with what was entered, so the user can try again.
    if (!result.saved) {
        self->setSaving(false);
        kit::toast(self, result.error, true);
        co_return;
    }
    // The value true tells whoever opened the page that the customer was saved.
    kit::Navigator::popFrom(self, true);
}

// The event is kept in the form alone and is sent when the customer is saved; leaving the page
// drops it.
QCoro::Task<> CustomerEditScreen::addEvent()
{
    QPointer<CustomerEditScreen> self(this);
    auto asked = EventDialog::ask(this);
    const std::optional<EventDraft> draft = co_await std::move(asked);
    if (!self || !draft) co_return;
    self->form_.events.append({draft->title, *draft->date});
    self->rebuildEvents();
}

// The range given to the picker ends today, so it offers no birthday in the future.
QCoro::Task<> CustomerEditScreen::pickBirthday()
{
    QPointer<CustomerEditScreen> self(this);
    auto picked = kit::DatePicker::pick(this, form_.birthdayInitial(), CustomerForm::birthdayFirst(), QDate::currentDate());
    const std::optional<QDate> day = co_await std::move(picked);
    if (!self || !day) co_return;
    self->form_.birthday = *day;
    self->refreshBirthday();
}

// Asks for a name in a small dialog built here. A name the form already knows selects that tag;
// another one is created on the server first. Either way the tag ends up selected.
QCoro::Task<> CustomerEditScreen::newTag()
{
    QPointer<CustomerEditScreen> self(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(12);
    column->addWidget(plainLabel(t("cu_new_tag"), 20, 600));
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("tagName"));
    name->setPlaceholderText(t("name"));
    column->addWidget(labelled(t("name"), name));
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(t("cancel"));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    auto* create = new QPushButton(t("create"));
    kit::setButtonKind(create, kit::ButtonKind::filled);
    actions->addWidget(cancel);
    actions->addWidget(create);
    column->addLayout(actions);
    // Shared by the button and the Enter key. The name travels as the modal's value, so the
    // dialog's widgets are not touched after it closes.
    const auto done = [content, name] { kit::Navigator::popFrom(content, name->text().trimmed()); };
    connect(cancel, &QPushButton::clicked, content, [content] { kit::Navigator::popFrom(content); });
    connect(create, &QPushButton::clicked, content, done);
    connect(name, &QLineEdit::returnPressed, content, done);
    QMetaObject::invokeMethod(name, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    auto shown = kit::showAdaptiveModal(this, content);
    const QString text = (co_await std::move(shown)).toString();
    // Cancelling and confirming a blank name both end here, as both give an empty text.
    if (!self || text.isEmpty()) co_return;
    if (const auto existing = self->form_.tagNamed(text)) {
        self->form_.setTag(jsonText(existing->value(QLatin1String("id"))), true);
        self->rebuildTags();
        co_return;
    }
    try {
        auto created = createTag(text);
        const QJsonObject tag = co_await std::move(created);
        if (!self) co_return;
        // The tag joins the list before it is selected and the chips are rebuilt, so its chip
        // appears at once and already checked.
        self->form_.shopTags.append(tag);
        self->form_.setTag(jsonText(tag.value(QLatin1String("id"))), true);
        self->rebuildTags();
    } catch (const core::ApiException& e) {
        // If the page has gone, there is nowhere to show the error and it is dropped.
        if (self) kit::toast(self, kit::errorText(e), true);
    }
}

}  // namespace customers
