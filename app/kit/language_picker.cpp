/*
 * Lets the user change the interface language. The button opens a modal dialog, the dialog pops
 * its route with a code, and pickLanguage hands a changed code to the session. The dialog never
 * writes to the session: it keeps selected_ in step with an exclusive group of radio buttons, each
 * tied to its language by a "code" property. The button reads the session again once the task has
 * finished, whether or not a language was chosen.
 */
#include "kit/language_picker.h"

#include "core/session.h"
#include "core/translations.h"
#include "kit/navigator.h"
#include "kit/text_labels.h"
#include "kit/theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kit {

// Built on the first call and kept for the rest of the program, so the reference may be held. The
// order here is the order of the rows.
const QList<LanguageEntry>& languageTable()
{
    static const QList<LanguageEntry> table = {
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("uz"), QStringLiteral("O\u2018zbekcha")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
    };
    return table;
}

// The match is exact and case-sensitive: "ru" gives its name, while "RU" comes back as "RU".
QString languageName(const QString& code)
{
    for (const LanguageEntry& e : languageTable())
        if (e.code == code) return e.name;
    return code;
}

Qt::LayoutDirection layoutDirectionFor(const QString& code)
{
    return code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
}

// ---- LanguagePicker -----------------------------------------------------------

LanguagePicker::LanguagePicker(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("languagePicker"));
    setButtonKind(this, ButtonKind::outlined);
    setIcon(kit::icon(icons::language, 18, palette::color(palette::ink)));
    setIconSize(QSize(18, 18));
    setCursor(Qt::PointingHandCursor);
    refresh();
    connect(this, &QPushButton::clicked, this, [this] {
        // The picker may be destroyed while the dialog is open; the QPointer is then null and the
        // continuation does nothing.
        QPointer<LanguagePicker> self(this);
        pickLanguage(this).then([self] {
            if (self) self->refresh();
        });
    });
}

void LanguagePicker::refresh() { setText(languageName(core::Session::instance().lang())); }

// Suspends while the dialog is open; setLang is the last step, so whoever awaits the task or
// chains on it sees the new language.
QCoro::Task<void> pickLanguage(QWidget* context)
{
    const QString current = core::Session::instance().lang();
    auto* dialog = new LanguageDialog(current);
    ModalRoute::Options options;
    options.width = 520;
    options.margin = 24;
    options.topSpace = 0;
    options.bottomSpace = 0;
    options.closeButton = false;  // the heading row has its own
    options.maxHeightFraction = 0.9;
    const QVariant result = co_await showAppDialog(context, dialog, options);
    // An invalid variant means no choice was made: cancel and the close button pop the route
    // without a value.
    if (!result.isValid()) co_return;
    const QString code = result.toString();
    // Compared with the session's language as it is now, not with `current`, which was read before
    // the wait. Applying the language already in use changes nothing.
    if (code.isEmpty() || code == core::Session::instance().lang()) co_return;
    core::Session::instance().setLang(code);
}

// ---- LanguageDialog -----------------------------------------------------------

namespace {

// One row: radio button and the shown name, 52 high, radius 8; the selected
// row has the selection fill and an accent border.
class LanguageRow : public QWidget {
public:
    LanguageRow(const LanguageEntry& entry, QButtonGroup* group, QWidget* parent) : QWidget(parent), code_(entry.code)
    {
        setObjectName(QStringLiteral("languageRow_") + entry.code);
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 16, 0);
        layout->setSpacing(10);
        radio_ = new QRadioButton(this);
        // The code travels with the button: select(), row() and the dialog's toggle handler read
        // it back from this property.
        radio_->setProperty("code", entry.code);
        // The name is drawn by a separate label, so the button has no text of its own for a screen
        // reader.
        radio_->setAccessibleName(entry.name);
        // Each radio button has its own row as parent, so Qt's automatic exclusivity among
        // siblings does not reach across rows; the shared group provides it.
        group->addButton(radio_);
        name_ = new PlainLabel(entry.name, this);
        // Names in the other script keep to the row's start edge.
        name_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter
                            | (parent && parent->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        layout->addWidget(radio_);
        layout->addWidget(name_, 1);
        // A change of selection toggles two buttons, off in the old row and on in the new one, so
        // both rows restyle themselves.
        connect(radio_, &QRadioButton::toggled, this, [this] { restyle(); });
        restyle();
    }

    QRadioButton* radio() const { return radio_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool on = radio_->isChecked();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::color(on ? palette::accent : palette::line), 1));
        p.setBrush(palette::color(on ? palette::selectionFill : palette::white));
        // The 1-wide pen is centred on the path; the half-pixel inset puts the line on whole
        // pixels inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), metrics::controlRadius, metrics::controlRadius);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press dragged out of the row selects nothing. Clicking the selected row again has no
        // effect, as checking a checked button emits no signal.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) radio_->setChecked(true);
    }

private:
    void restyle()
    {
        TextStyle s = textStyle(TextRole::bodyMedium).withSize(17);
        if (radio_->isChecked()) s = s.withWeight(600);
        applyTextStyle(name_, s);
        // Fill and border are painted by the row, not by the label, so the row needs its own
        // repaint.
        update();
    }

    QString code_;
    QRadioButton* radio_;
    QLabel* name_;
};

// A scroll area that asks for the whole height of its content, so the
// dialog takes only what it needs and the list scrolls when it is short.
class FitScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Ten rows of 52 with nine gaps of 8 ask for 592. QScrollArea's own hint is capped by the font
    // height and could fall short of that.
    QSize sizeHint() const override
    {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return QSize(inner.width(), inner.height() + 2 * frameWidth());
    }
    // One row's height is enough, so in a low window the list gives way before the heading and the
    // buttons do.
    QSize minimumSizeHint() const override { return QSize(0, 52); }
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

}  // namespace

LanguageDialog::LanguageDialog(const QString& current, QWidget* parent) : QWidget(parent), selected_(current)
{
    setObjectName(QStringLiteral("languageDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    // Heading: title and the close button.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* title = new PlainLabel(core::tr(QStringLiteral("v3_app_language")), this);
    title->setWordWrap(true);
    applyTextStyle(title, textStyle(TextRole::titleLarge).withWeight(700));
    heading->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("languageClose"));
    close->setIcon(kit::icon(icons::close, metrics::iconSize, palette::color(palette::muted)));
    close->setIconSize(QSize(metrics::iconSize, metrics::iconSize));
    close->setCursor(Qt::PointingHandCursor);
    close_ = close;
    connect(close, &QToolButton::clicked, this, [this] { Navigator::popFrom(this); });
    heading->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(heading);
    column->addSpacing(16);
    column->addWidget(divider(this));
    column->addSpacing(16);

    // The ten rows, 8 apart.
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const LanguageEntry& e : languageTable()) {
        // Rows are made as children of `list`, which has no parent until setWidget() below gives
        // it to the scroll area.
        auto* row = new LanguageRow(e, group_, list);
        rows_ << row;
        rows->addWidget(row);
    }
    auto* scroll = new FitScrollArea(this);
    scroll->setObjectName(QStringLiteral("languageList"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The only stretch in the column: the list takes up changes in height while the other parts
    // keep theirs.
    column->addWidget(scroll, 1);
    // Called before the handler below is connected, since select() sets selected_ itself. A code
    // outside the table checks no row but stays in selected_, so applying at once returns it
    // unchanged.
    select(current);
    connect(group_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* b, bool on) {
        // The signal comes for the button going off as well; only the one going on carries the new
        // code.
        if (on) selected_ = b->property("code").toString();
    });

    // The hint, 8 below the list.
    column->addSpacing(8);
    auto* hint = new PlainLabel(core::tr(QStringLiteral("v3_lang_hint")), this);
    hint->setWordWrap(true);
    applyTextStyle(hint, textStyle(TextRole::bodySmall));
    column->addWidget(hint);
    column->addSpacing(16);
    column->addWidget(divider(this));
    column->addSpacing(16);

    // Cancel (outlined, accent border) and apply (filled), equal widths.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(core::tr(QStringLiteral("cancel")), this);
    cancel_->setObjectName(QStringLiteral("languageCancel"));
    setButtonKind(cancel_, ButtonKind::outlined);
    cancel_->setProperty("accentBorder", true);
    apply_ = new QPushButton(core::tr(QStringLiteral("v3_apply")), this);
    apply_->setObjectName(QStringLiteral("languageApply"));
    setButtonKind(apply_, ButtonKind::filled);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(apply_, 1);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { Navigator::popFrom(this); });
    // selected_ is read at the click, so the route gets the latest choice.
    connect(apply_, &QPushButton::clicked, this, [this] { Navigator::popFrom(this, selected_); });
}

// Checking the matching button makes the exclusive group clear the previous one. With an unknown
// code the buttons stay as they were and only selected_ changes.
void LanguageDialog::select(const QString& code)
{
    selected_ = code;
    for (QWidget* w : rows_) {
        // The cast holds because the constructor puts nothing but LanguageRow objects into rows_;
        // the list has the base type because LanguageRow is local to this source.
        auto* row = static_cast<LanguageRow*>(w);
        if (row->radio()->property("code").toString() == code) row->radio()->setChecked(true);
    }
}

// Gives null for a code outside the table.
QWidget* LanguageDialog::row(const QString& code) const
{
    for (QWidget* w : rows_)
        if (static_cast<LanguageRow*>(w)->radio()->property("code").toString() == code) return w;
    return nullptr;
}

}  // namespace kit
