/*
 * Draws the header's controls and the lists they open: the shop switcher with its popup or sheet,
 * the shift chip, and the profile button with its sheet. The controls copy what they show from the
 * session or the shell store when it reports a change, and lay out their parts by hand, mirrored
 * for right-to-left. A tapped shop row closes the list's route with a shop id, and
 * ShopSwitcher::pick, waiting on that route, carries on with the switch. Since pick is a
 * coroutine, it holds its widget weakly and compares session tickets, as either can change while
 * it waits.
 */
#include "shell/header_controls.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/translations.h"
#include "kestrova_build_config.h"
#include "shell/feature_registry.h"
#include "shell/home_shell.h"
#include "shell/home_shell_parts.h"
#include "shell/home_shell_store.h"
#include "kit/retranslate.h"
#include "kit/style.h"
#include "kit/language_picker.h"
#include "shell/more_screen.h"
#include "kit/navigator.h"
#include "shell/sign_out_flow.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/text_labels.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace shell {

namespace {

// The dot of an open shift; a closed one is drawn in the palette's muted color.
constexpr QRgb kShiftOpen = 0xFF12B76A;
// Window width from which pick shows the shop list as an anchored popup; below it, or without a
// visible anchor, the list opens as a modal.
constexpr int kWideFrom = 700;


// Width of a text on one line, with room for rounding.
int textWidth(const QFont& font, const QString& text)
{
    // The advance is fractional: 83.2 is rounded up to 84 and becomes 86 with the spare 2, so a
    // control given its full size hint need not elide its text.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2;
}

// An empty object stands in when the session has no shop, so a name read from it is an empty
// string.
QJsonObject orgOfSession() { return core::Session::instance().org().value_or(QJsonObject()); }
QString currentOrgName() { return orgOfSession().value(QLatin1String("name")).toString(); }

// One shop of the list: icon, name, subtitle and the check mark of the
// current shop.
class ShopRow final : public QAbstractButton {
public:
    // The caller fixes the height (56 in the popup, 64 in the sheet) and paintEvent centers its
    // parts on it, so one class serves both lists.
    ShopRow(const ShopChoice& choice, char32_t icon, int height, int inset, QWidget* parent)
        : QAbstractButton(parent), choice_(choice), icon_(icon), inset_(inset)
    {
        // paintEvent draws from choice_, not from this text; the text is what the button reports
        // as its name, for example to accessibility tools.
        setText(choice.name);
        setCursor(Qt::PointingHandCursor);
        // Has the row repainted when the pointer enters or leaves, which the underMouse() fill in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(height);
        // Lets code that holds just a QAbstractButton tell which shop the row stands for.
        setProperty("orgId", choice.orgId);
    }
    QSize sizeHint() const override { return {280, height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) p.fillRect(rect(), kit::palette::color(kit::palette::page));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // inner is the room still free and shrinks as parts are placed. In a row 320 wide with an
        // inset of 16 it runs from 16 to 304; the icon and its gap take 30, leaving 46 to 304; the
        // check mark, if shown, takes 30 at the other end, leaving 228 for the texts.
        QRectF inner = QRectF(rect()).adjusted(inset_, 0, -inset_, 0);
        const QRectF iconBox(rtl ? inner.right() - 18 : inner.left(), (height() - 18) / 2.0, 18, 18);
        kit::paintIcon(p, iconBox, icon_, 18, kit::palette::color(kit::palette::muted));
        inner = rtl ? inner.adjusted(0, 0, -30, 0) : inner.adjusted(30, 0, 0, 0);
        if (choice_.current) {
            const QRectF check(rtl ? inner.left() : inner.right() - 18, (height() - 18) / 2.0, 18, 18);
            kit::paintIcon(p, check, kit::icons::check, 18, kit::palette::color(kit::palette::accent));
            inner = rtl ? inner.adjusted(30, 0, 0, 0) : inner.adjusted(0, 0, -30, 0);
        }
        const Qt::Alignment align = kit::readingAlign(this, false);
        const QFont nameFont = kit::textFont(15, 600);
        const QFont subFont = kit::textFont(12, 400);
        const int w = int(inner.width());
        const qreal mid = height() / 2.0;
        p.setFont(nameFont);
        p.setPen(kit::palette::color(kit::palette::ink));
        // The name's box ends at the middle and the subtitle's begins 1 below it. At a height of
        // 56 the name has 8 to 28 and the subtitle 29 to 47.
        kit::drawText(p, QRectF(inner.left(), mid - 20, inner.width(), 20), align | Qt::AlignBottom,
                      QFontMetrics(nameFont).elidedText(choice_.name, Qt::ElideRight, w));
        p.setFont(subFont);
        p.setPen(kit::palette::color(kit::palette::muted));
        kit::drawText(p, QRectF(inner.left(), mid + 1, inner.width(), 18), align | Qt::AlignTop,
                      QFontMetrics(subFont).elidedText(choice_.subtitle, Qt::ElideRight, w));
    }

private:
    ShopChoice choice_;
    char32_t icon_;
    int inset_;
};

// One row per shop; a tap closes the list's route with the shop's id.
QList<QAbstractButton*> addShopRows(QVBoxLayout* column, const QList<ShopChoice>& choices, char32_t icon, int height,
                                    int inset, QWidget* list)
{
    QList<QAbstractButton*> rows;
    for (const ShopChoice& choice : choices) {
        // The parent is the widget the layout is set on: the card in the popup, the sheet itself
        // in the sheet.
        auto* row = new ShopRow(choice, icon, height, inset, column->parentWidget());
        const QString id = choice.orgId;
        // The id is captured by value because the choices belong to the caller. It becomes the
        // route's result, which pick reads as the chosen shop. list is also the connection's
        // context, so the handler ends with it.
        QObject::connect(row, &QAbstractButton::clicked, list, [list, id] { kit::Navigator::popFrom(list, id); });
        column->addWidget(row);
        rows << row;
    }
    return rows;
}

// A disabled line of the popup menu (its heading, or the only shop).
QLabel* menuLine(const QString& text, int height, const kit::TextStyle& style, QWidget* parent)
{
    auto* label = new kit::PlainLabel(text, parent);
    label->setFixedHeight(height);
    label->setContentsMargins(16, 0, 16, 0);
    kit::applyTextStyle(label, style);
    return label;
}

// Failure is not reported to the caller: a failed request, or an answer that is no array, gives an
// empty list. The menu and the sheet then show the current shop's name in place of rows.
QCoro::Task<QList<QJsonObject>> loadMemberships()
{
    QList<QJsonObject> out;
    try {
        const QJsonValue answer = co_await core::Api::instance().get(QStringLiteral("/auth/me/memberships"));
        if (!answer.isArray()) co_return out;
        for (const QJsonValue& v : answer.toArray())
            if (v.isObject()) out << v.toObject();
    } catch (...) {
        out.clear();
    }
    co_return out;
}

}  // namespace

QString userFirstName()
{
    const QJsonObject user = core::Session::instance().user().value_or(QJsonObject());
    // split keeps empty parts, so "Anna Maria" gives "Anna", while a name with a leading space
    // gives an empty string. value(0) needs no check of the list's length.
    return user.value(QLatin1String("name")).toString().split(QLatin1Char(' ')).value(0);
}

QString membershipSubtitle(const QJsonObject& m)
{
    // Missing keys read as empty objects and strings, so a membership without an org still gives a
    // line, which then begins with the suffix.
    const QString slug = m.value(QLatin1String("org")).toObject().value(QLatin1String("slug")).toString();
    const QString role = m.value(QLatin1String("isOwner")).toBool()
                             ? core::tr(QStringLiteral("role_owner"))
                             : core::tr(QStringLiteral("role_") + m.value(QLatin1String("role")).toString());
    return slug + QStringLiteral(KESTROVA_STOREFRONT_SUFFIX) + QStringLiteral(" · ") + role;
}

// ---- ShopMenu and ShopSheet --------------------------------------------------------

ShopMenu::ShopMenu(const QList<ShopChoice>& choices, const QString& currentName, const QRect& anchor, int width,
                   QWidget* parent)
    : QWidget(parent), anchor_(anchor), width_(width)
{
    setObjectName(QStringLiteral("shopMenu"));
    // Needed for the setFocus() call in pick; with the focus here, Escape arrives in
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("shopMenuCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setColor(kit::palette::color(kit::palette::shadow));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    card_->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    column->addWidget(menuLine(core::tr("shops"), 32, kit::textStyle(kit::TextRole::labelSmall).withWeight(600), card_));
    // No choices means that no memberships were loaded; the current shop is then a plain line that
    // cannot be tapped.
    if (choices.isEmpty())
        column->addWidget(menuLine(currentName, 48, kit::textStyle(kit::TextRole::bodyMedium).withColor(kit::palette::color(kit::palette::muted)), card_));
    rows_ = addShopRows(column, choices, 0xE3E4, 56, 16, this);
}

// Places the card by hand within the menu's own area. With a menu area 1000 wide, a card width of
// 320 and an anchor at 800, the left edge is clamped to 680. The height is capped at the area's
// height less 16, which leaves 8 free above and below.
void ShopMenu::place()
{
    const int w = std::min(width_, width());
    const int left = std::clamp(anchor_.left(), 0, std::max(0, width() - w));
    // Below the anchor; moved up as far as it must to stay inside the window.
    const int h = std::min(card_->sizeHint().height(), std::max(0, height() - 16));
    // QRect::bottom() is the last row inside the rectangle, so 1 leads out of the anchor and 4 is
    // the gap.
    int top = anchor_.bottom() + 1 + 4;
    // In an area 600 high, a card of 300 under an anchor whose bottom is 399 would run from 404 to
    // 704; it is moved up to 292 and ends at 592.
    if (top + h > height() - 8) top = std::max(8, height() - 8 - h);
    card_->setGeometry(left, top, w, h);
}

// No layout manages the card, so each new size has to place it again. The anchor stays as pick
// measured it when the list opened.
void ShopMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ShopMenu::mousePressEvent(QMouseEvent* event)
{
    // Closing without a value leaves the route's result empty, which pick takes as no choice.
    if (!card_->geometry().contains(event->position().toPoint())) kit::Navigator::popFrom(this);
}

void ShopMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        kit::Navigator::popFrom(this);
    else
        QWidget::keyPressEvent(event);
}

// Unlike ShopMenu it has no code for placement or dismissal. Its rows close it through the same
// popFrom call, so pick gets the same kind of result from both forms.
ShopSheet::ShopSheet(const QList<ShopChoice>& choices, const QString& currentName, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shopSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new kit::PlainLabel(core::tr("shops"), this);
    heading->setContentsMargins(24, 0, 24, 8);
    kit::applyTextStyle(heading, kit::textStyle(kit::TextRole::titleSmall).withColor(kit::palette::color(kit::palette::muted)).withWeight(700));
    column->addWidget(heading);
    if (choices.isEmpty()) {
        auto* only = new kit::PlainLabel(currentName, this);
        only->setContentsMargins(24, 8, 24, 8);
        kit::applyTextStyle(only, kit::textStyle(kit::TextRole::bodyLarge));
        column->addWidget(only);
    }
    rows_ = addShopRows(column, choices, 0xE1CC, 64, 24, this);
}

// ---- ShopSwitcher ------------------------------------------------------------------

ShopSwitcher::ShopSwitcher(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("shopSwitcher"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(40);
    // The text is set first because followCut and sizeHint both read it. The connection covers
    // later session changes; the call after it fills in the present name.
    auto follow = [this] {
        setText(currentOrgName());
        setAccessibleName(text());
        followCut();
        updateGeometry();
        update();
    };
    connect(&core::Session::instance(), &core::Session::changed, this, follow);
    follow();
    connect(this, &QAbstractButton::clicked, this, [this] { pickDetached(this); });
}

QSize ShopSwitcher::sizeHint() const
{
    // Padding 12, the name, a gap of 8, the chevron of 18 and padding 12: a name measured at 100
    // asks for 150.
    return {textWidth(kit::textFont(15, 600), text()) + 12 + 8 + 18 + 12, 40};
}

// At this minimum of 66 the paddings, gap and chevron take 50, so 16 are left for the elided name.
QSize ShopSwitcher::minimumSizeHint() const { return {12 + 18 + 12 + 24, 40}; }

void ShopSwitcher::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kit::palette::color(kit::palette::line), 1));
    p.setBrush(underMouse() ? kit::palette::color(kit::palette::page) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF chevron(rtl ? 12 : width() - 12 - 18, (height() - 18) / 2.0, 18, 18);
    kit::paintIcon(p, chevron, kit::icons::chevronDown, 18, kit::palette::color(kit::palette::muted));
    // The 50 taken off here must match the 50 in shownName, which cuts the name to this box;
    // change them together.
    const QRectF textBox = rtl ? QRectF(12 + 18 + 8, 0, width() - 12 - 18 - 8 - 12, height())
                               : QRectF(12, 0, width() - 12 - 18 - 8 - 12, height());
    p.setFont(kit::textFont(15, 600));
    p.setPen(kit::palette::color(kit::palette::ink));
    kit::drawText(p, textBox, Qt::AlignVCenter | kit::readingAlign(this, false), shownName());
}

// The room for the name depends on the width, so the tooltip is decided again with each new size.
void ShopSwitcher::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    followCut();
}

QString ShopSwitcher::shownName() const
{
    // The lower bound of 0 covers a button narrower than its 50 of fixed parts, for which the
    // difference would be negative.
    return QFontMetrics(kit::textFont(15, 600)).elidedText(text(), Qt::ElideRight, std::max(0, width() - 12 - 18 - 8 - 12));
}

// An empty tooltip removes an earlier one, so a name that fits again after a resize no longer
// shows it.
void ShopSwitcher::followCut() { setToolTip(shownName() != text() ? text() : QString()); }

// A QCoro task starts at once and runs on when its task object is dropped, so click handlers can
// call this without waiting.
void ShopSwitcher::pickDetached(QWidget* context) { pick(context); }

QCoro::Task<> ShopSwitcher::pick(QWidget* context)
{
    // The context can be destroyed during any of the waits below, so it is checked again before
    // later uses.
    QPointer<QWidget> ctx(context);
    if (!ctx) co_return;
    kit::Navigator* root = kit::Navigator::rootOf(ctx);
    // The popup needs an anchor that is on screen and has a size, in a navigator that has one too;
    // otherwise the modal form is used.
    const bool popup = ctx->window()->width() >= kWideFrom && root && ctx->isVisible() && root->isVisible() &&
                       ctx->width() > 0 && root->width() > 0;
    QRect anchor;
    // Measured before the first wait, in the coordinates of the root navigator, which the menu
    // will be laid over.
    if (popup) anchor = QRect(ctx->mapTo(root, QPoint(0, 0)), ctx->size());

    const QList<QJsonObject> memberships = co_await loadMemberships();
    if (!ctx) co_return;
    // Read after the memberships have arrived, so the check mark and the comparison below go by
    // the shop that is current then.
    const QString currentId = core::Session::instance().orgId();
    QList<ShopChoice> choices;
    for (const QJsonObject& m : memberships) {
        // Going through QVariant turns a numeric id into text as well, so it can be compared with
        // the session's id.
        const QString id = m.value(QLatin1String("orgId")).toVariant().toString();
        choices << ShopChoice{id, m.value(QLatin1String("org")).toObject().value(QLatin1String("name")).toString(),
                              membershipSubtitle(m), id == currentId};
    }

    QVariant chosen;
    if (popup && root) {
        // An anchor 300 or wider keeps its width for the menu; one of 150 gets 320.
        auto* menu = new ShopMenu(choices, currentOrgName(), anchor, menuWidthFor(anchor.width()));
        auto* route = new kit::Route(menu, false);
        root->pushRouteNow(route);
        menu->setFocus();
        const kit::Completion done = route->result();
        chosen = co_await done.wait();
    } else {
        chosen = co_await kit::showAdaptiveModal(ctx, new ShopSheet(choices, currentOrgName()), false, true);
    }
    // A list closed without a choice gives an invalid QVariant, which converts to an empty string.
    // Picking the current shop ends here too, before any work is stopped.
    const QString id = chosen.toString();
    if (id.isEmpty() || id == currentId) co_return;
    // The old shop's token ends with the switch: its work ends first, and
    // none starts until the switch is over.
    const core::Session::Leave leaving = core::Session::instance().leave();
    // leaving is a local of the coroutine and so lasts until it returns, across the early returns
    // below as well.
    auto finishing = finishSessionWork(ctx);
    co_await std::move(finishing);
    // A shell taken down meanwhile (signed out, switched) asks nothing more.
    if (!ctx) co_return;

    QJsonObject body;
    body.insert(QStringLiteral("orgId"), id);
    // The answer is for this session only: a sign-out while it is on its
    // way must stay signed out.
    const core::Session::Ticket asked = core::Session::instance().ticket();
    QJsonValue answer;
    try {
        answer = co_await core::Api::instance().post(QStringLiteral("/auth/me/active-org"), body);
    } catch (const core::ApiException& e) {
        // The request was refused or failed: nothing has been switched, and the message comes from
        // the error itself.
        if (ctx) kit::toast(ctx, kit::errorText(e), true);
        co_return;
    }
    // A different ticket means that the session changed while the request was on its way. The
    // answer is dropped without a message, before anything in it is looked at.
    if (core::Session::instance().ticket() != asked) co_return;
    if (!answer.isObject()) {
        // Nothing has changed: the answer carries no session to switch to.
        if (ctx) kit::toast(ctx, core::tr("dom_failed"), true);
        co_return;
    }
    // Turns any exception of the switch into the message below instead of letting it leave the
    // task.
    bool switched = true;
    try {
        auto switching = switchShop(answer.toObject(), asked);
        co_await switching;
    } catch (...) {
        // The old shop stays, whole.
        switched = false;
    }
    if (!switched && ctx) kit::toast(ctx, core::tr("dom_failed"), true);
}

// ---- ShiftStatus -------------------------------------------------------------------

ShiftStatus::ShiftStatus(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("shiftStatus"));
    connect(&ShellStore::instance(), &ShellStore::changed, this, &ShiftStatus::follow);
    connect(this, &QAbstractButton::clicked, this, [this] { if (onTap_) onTap_(); });
    // The chip's text is translated in follow(), so a new language has to run it again even when
    // the store has not changed.
    kit::onLanguageChange(this, [this] { follow(); });
}

void ShiftStatus::setOnTap(std::function<void()> onTap)
{
    // An empty function is a valid argument: it takes the tap away, and the arrow cursor shows
    // that.
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The store holding a shift at all is what counts as open.
bool ShiftStatus::isOpen() const { return ShellStore::instance().shift().has_value(); }

// The text comes before updateGeometry() because the size hint is measured from it.
void ShiftStatus::follow()
{
    const bool shown = ShellStore::instance().shiftsEnabled();
    setText(isOpen() ? core::tr("shift_is_open") : core::tr("shift_is_closed"));
    setVisible(shown);
    updateGeometry();
    update();
}

QSize ShiftStatus::sizeHint() const
{
    // The chip is hidden in this case; the zero hint also keeps callers that ask for its size from
    // reserving room.
    if (!ShellStore::instance().shiftsEnabled()) return {0, 0};
    // Padding, dot and gap take 24 and the end padding 8. A text measured at 90 asks for 122, and
    // paintEvent's box of width() - 32 gives it the 90 back.
    return {8 + 8 + 8 + textWidth(kit::textFont(14, 500), text()) + 8, 32};
}

void ShiftStatus::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF dot(rtl ? width() - 8 - 8 : 8, (height() - 8) / 2.0, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::palette::color(isOpen() ? kShiftOpen : kit::palette::muted));
    p.drawEllipse(dot);
    const QFont font = kit::textFont(14, 500);
    p.setFont(font);
    p.setPen(kit::palette::color(kit::palette::muted));
    const QRectF box = rtl ? QRectF(8, 0, width() - 32, height()) : QRectF(24, 0, width() - 32, height());
    kit::drawText(p, box, Qt::AlignVCenter | kit::readingAlign(this, false),
                  QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(box.width())));
}

// ---- ProfileButton -----------------------------------------------------------------

ProfileButton::ProfileButton(bool showName, QWidget* parent) : QAbstractButton(parent), showName_(showName)
{
    setObjectName(QStringLiteral("profileButton"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Run once by hand for the present user, then on each session change. The width depends on the
    // name, hence updateGeometry().
    auto follow = [this] {
        setText(userFirstName());
        updateGeometry();
        update();
    };
    connect(&core::Session::instance(), &core::Session::changed, this, follow);
    follow();
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The button hands itself over as the opener, so that pages can be pushed from it after
        // the sheet has gone.
        kit::showAdaptiveModal(this, new ProfileSheet(this), false, true);
    });
}

QSize ProfileButton::sizeHint() const
{
    if (!showName_) return {40, 40};
    // The fixed parts add up to 72, so a name measured at 60 asks for 132; paintEvent takes the
    // same 72 off as 44 on the avatar's side and 28 on the chevron's.
    return {4 + 32 + 8 + textWidth(kit::textFont(15, 600), text()) + 8 + 16 + 4, 40};
}

void ProfileButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::palette::color(kit::palette::page));
        // A radius of 20 makes a circle of the 40 by 40 button; the wide form is a rectangle with
        // rounded corners.
        p.drawRoundedRect(QRectF(rect()), showName_ ? 8 : 20, showName_ ? 8 : 20);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal y = (height() - 32) / 2.0;
    const QRectF avatar = !showName_ ? QRectF((width() - 32) / 2.0, y, 32, 32)
                          : rtl      ? QRectF(width() - 4 - 32, y, 32, 32)
                                     : QRectF(4, y, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::palette::color(kit::palette::selectionFill));
    p.drawEllipse(avatar);
    kit::paintIcon(p, avatar, 0xE19F, 18, kit::palette::color(kit::palette::accent));
    // Without the name the button is just the centered avatar; the chevron and text belong to the
    // wide form.
    if (!showName_) return;
    const QRectF chevron(rtl ? 4 : width() - 4 - 16, (height() - 16) / 2.0, 16, 16);
    kit::paintIcon(p, chevron, kit::icons::chevronDown, 16, kit::palette::color(kit::palette::muted));
    const QFont font = kit::textFont(15, 600);
    p.setFont(font);
    p.setPen(kit::palette::color(kit::palette::ink));
    const QRectF box = rtl ? QRectF(28, 0, width() - 28 - 44, height()) : QRectF(44, 0, width() - 44 - 28, height());
    kit::drawText(p, box, Qt::AlignVCenter | kit::readingAlign(this, false),
                  QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(box.width())));
}

// ---- ProfileSheet ------------------------------------------------------------------

ProfileSheet::ProfileSheet(QWidget* opener, QWidget* parent) : QWidget(parent), opener_(opener)
{
    setObjectName(QStringLiteral("profileSheet"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(8, 20, 8, 0);  // clear of the dialog's close button
    connect(&core::Session::instance(), &core::Session::changed, this, &ProfileSheet::rebuild);
    rebuild();
}

// The opener is copied to a local first, because closing the sheet may end its life and members
// must not be read afterwards. The action runs only if the opener still exists.
void ProfileSheet::closeThen(std::function<void(QWidget* opener)> action)
{
    QPointer<QWidget> opener = opener_;
    kit::Navigator::popFrom(this);
    if (opener) action(opener);
}

void ProfileSheet::rebuild()
{
    // The rows are made anew on each session change, so pointers from userRow(), settingsRow() and
    // signOutRow() hold only until the next one.
    discardWidget(content_);
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QJsonObject user = core::Session::instance().user().value_or(QJsonObject());
    user_ = new ShellListRow(0, user.value(QLatin1String("name")).toString(), core::Session::instance().roleLabel(), content_);
    user_->setTitleBold(true);
    user_->setChevron(true);
    user_->setTappable(true);
    connect(user_, &QAbstractButton::clicked, this, [this] {
        closeThen([](QWidget* opener) {
            // Both forms of the page are passed as builders; pushPage calls just the one that fits
            // the window.
            HomeShell::pushPage(opener, [] { return features::profileScreen(false); }, QStringLiteral("v3_my_profile"),
                                [] { return features::profileScreen(true); });
        });
    });
    column->addWidget(user_);

    auto* language = new ShellListRow(0xE0E8, core::tr("language"), QString(), content_);
    language->setTrailing(new kit::LanguagePicker);
    column->addWidget(language);

    settings_ = new ShellListRow(0xE29A, core::tr("settings_group"), QString(), content_);
    settings_->setTappable(true);
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        closeThen([](QWidget* opener) { kit::AppRoute::push(opener, new MoreScreen, kit::AppRoute::detailWidth); });
    });
    column->addWidget(settings_);

    signOut_ = new ShellListRow(0xE10E, core::tr("sign_out"), QString(), content_);
    signOut_->setIconColor(kit::palette::color(kit::palette::errorRed));
    signOut_->setTitleColor(kit::palette::color(kit::palette::errorRed));
    signOut_->setTappable(true);
    connect(signOut_, &QAbstractButton::clicked, this, [this] {
        closeThen([](QWidget* opener) { signOutFlowDetached(opener); });
    });
    column->addWidget(signOut_);
    layout_->addWidget(content_);
}

}  // namespace shell
