/*
 * Shows the signed-in user's invitations as strips and carries out accepting or declining them.
 * The list and its load time sit in one process-wide record reached through shared(), while
 * handling_, the token of the answer under way, belongs to a single banner. load(), accept() and
 * reject() are coroutines that change this state and then call rebuild(), which makes the strips
 * anew from it. They hold a QPointer to the banner, since it can be deleted while they wait.
 * Accepting can go on to a shop switch, in fixed order: leave, finish the session's work, fetch
 * the new sign-in, switch.
 */
#include "account/invitations_banner.h"

#include "kit/confirm_dialog.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/translations.h"
#include "account/auth_frame.h"
#include "shell/home_shell_parts.h"
#include "shell/home_shell_store.h"
#include "account/invitations.h"
#include "kit/style.h"
#include "kit/settings_kit.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "shell/sign_out_flow.h"
#include "kit/toast.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace account {

namespace {

constexpr char32_t kMail = 0xE10F;
// Compared with an age in microseconds, so 60 s. An age of exactly 60'000'000 still counts as
// fresh, as the constructor tests with ">".
constexpr qint64 kFreshMicroseconds = 60'000'000;

// One instance for the process, reached through shared(). A change of user empties list and
// lastLoad but leaves clock in place.
struct Shared {
    QString owner;  // the user the list was loaded for
    QList<QJsonObject> list;
    // Set only by a load that got an answer; while it is unset, the next banner created loads at
    // once.
    std::optional<qint64> lastLoad;  // microseconds since the epoch
    std::function<qint64()> clock;
};

// The signed-in user's id; empty when signed out.
QString currentUser()
{
    const auto& user = core::Session::instance().user();
    if (!user) return {};
    // Going through QVariant gives text for a numeric id as well as for a string one.
    return user->value(QLatin1String("id")).toVariant().toString();
}

// The shared list belongs to one user: another user (or signing out)
// starts from nothing, so nobody sees someone else's invitations.
Shared& shared()
{
    // The owner is compared on every call, so no sign-out hook has to clear the list. With a list
    // loaded for user "7", the first call after "9" signs in empties it and forgets the load time,
    // and the next banner created loads again.
    static Shared s;
    const QString user = currentUser();
    if (s.owner != user) {
        s.owner = user;
        s.list.clear();
        s.lastLoad.reset();
    }
    return s;
}

// A clock given to setClock() wins. The system's milliseconds are multiplied by 1000 to match
// lastLoad: 1'500 ms become 1'500'000.
qint64 nowMicroseconds()
{
    if (shared().clock) return shared().clock();
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// Reads a field as text whether the server sent a string or a number. With 15 digits 1234567 stays
// "1234567", where the default of 6 would give "1.23457e+06". A missing field, null, a boolean, a
// list or an object gives an empty string, which the callers treat as missing.
QString text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// A list of invitations of which one has no token (the stored copy).
bool withoutTokens(const QJsonValue& answer)
{
    // An answer that is no list becomes an empty array, for which any_of is false, so neither it
    // nor an empty list causes a second request in load().
    const QJsonArray list = answer.toArray();
    return std::any_of(list.begin(), list.end(), [](const QJsonValue& v) { return text(v.toObject(), "token").isEmpty(); });
}

// Removes the answered invitation from the shared list, so banners created later do not show it
// either. Callers pass a token that is not empty; an empty one would remove the entries that have
// none.
void drop(const QString& token)
{
    QList<QJsonObject> kept;
    for (const QJsonObject& inv : std::as_const(shared().list))
        if (text(inv, "token") != token) kept << inv;
    shared().list = kept;
}

// White text of at most two lines, the second cut with an ellipsis.
class TwoLines final : public QWidget {
public:
    TwoLines(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
    {
        // stripText() finds the widget by this name and casts it to TwoLines, so no other widget
        // in a strip may carry it.
        setObjectName(QStringLiteral("invitationText"));
        setFont(kit::textFont(15, 500));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QString text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    // Counts the same lines that paintEvent() draws, so height and painting agree. Two lines at a
    // line spacing of 18 px need 36 px.
    int heightForWidth(int width) const override { return int(lines(width).size()) * fontMetrics().lineSpacing(); }
    // The width is that of the whole text on one line and the height assumes 400 px; a layout
    // corrects the height through heightForWidth() once it knows the real width.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_), heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Qt::white);
        p.setFont(font());
        const QStringList shown = lines(width());
        // Centres the block of lines: two lines of 18 px in a height of 48 start at (48 - 36) / 2
        // = 6.
        int y = (height() - int(shown.size()) * fontMetrics().lineSpacing()) / 2;
        for (const QString& line : shown) {
            kit::drawText(p, QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignVCenter | Qt::AlignLeading, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    // Every layout of the window asks the height again; the lines are laid
    // out once for a width and font.
    QStringList lines(int width) const
    {
        // Width and font are the whole cache key because text_ is not changed after construction.
        // A setter for the text would have to invalidate lines_ too.
        if (width != linesWidth_ || font() != linesFont_) {
            linesFont_ = font();
            linesWidth_ = width;
            lines_ = layOut(width);
        }
        return lines_;
    }

    QStringList layOut(int width) const
    {
        // Without a width or a text there is still one line, so the height never falls to zero
        // lines.
        if (width <= 0 || text_.isEmpty()) return {text_};
        QTextLayout layout(text_, font());
        layout.beginLayout();
        QStringList out;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (out.size() == 1) {  // the second line takes the rest, cut when it is longer
                // Takes everything from the start of the second line to the end of the text, not
                // just what fits. If the text would wrap at characters 30 and 60 of 80, the second
                // line gets characters 30 to 79 and elidedText() cuts them to the width.
                // simplified() turns line breaks in the rest into blanks.
                out << fontMetrics().elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            out << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    QString text_;
    // Mutable because the const size and paint methods fill the cache.
    mutable int linesWidth_ = -1;
    mutable QFont linesFont_;
    mutable QStringList lines_;
};

}  // namespace

QString invitationText(const QJsonObject& invitation)
{
    QString out = core::tr(QStringLiteral("home_inv_text"));
    out.replace(QStringLiteral("{who}"), text(invitation, "inviterName"));
    out.replace(QStringLiteral("{shop}"), text(invitation, "orgName"));
    return out;
}

// Refers to the live list: a load, an answered invitation or a change of user alters what the
// caller sees. Copy it to keep a state.
const QList<QJsonObject>& InvitationsBanner::invitations() { return shared().list; }

void InvitationsBanner::resetShared()
{
    shared().list.clear();
    shared().lastLoad.reset();
}

void InvitationsBanner::setClock(std::function<qint64()> nowMicroseconds) { shared().clock = std::move(nowMicroseconds); }

InvitationsBanner::InvitationsBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("invitationsBanner"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // A change of user arrives here as well: rebuild() reads through shared(), which has then
    // dropped the earlier user's list.
    connect(&core::Session::instance(), &core::Session::changed, this, &InvitationsBanner::rebuild);  // the language
    rebuild();
    const std::optional<qint64> last = shared().lastLoad;
    // What is already known is on screen by now; only an old or missing list is asked for. A load
    // 45 s ago gives 45'000'000 and no request, one 61 s ago gives 61'000'000 and loads. The task
    // is not kept, as a QCoro task runs on without its handle.
    if (!last || nowMicroseconds() - *last > kFreshMicroseconds) load();
}

QCoro::Task<> InvitationsBanner::load()
{
    QPointer<InvitationsBanner> self(this);
    const QString path = QStringLiteral("/invitations/mine");
    // Remembered before the wait, to be compared with the user signed in when the answer arrives.
    const QString user = currentUser();
    try {
        QJsonValue answer = co_await core::Api::instance().get(path);
        if (currentUser() != user) co_return;  // an answer for the previous user
        // The stored copy holds no invitation's token (it would let anyone
        // who reads the disk join the shop): the tokens come from the server.
        if (withoutTokens(answer)) {
            // Has its own try so that a failure of the second request keeps the first answer; the
            // outer catch would lose both.
            try {
                const QJsonValue fresh = co_await core::Api::instance().get(path, {}, false);
                if (currentUser() != user) co_return;
                answer = fresh;
            } catch (...) {
                // Shown without them; answering needs the server anyway.
            }
        }
        QList<QJsonObject> list;
        for (const QJsonValue& v : answer.toArray()) list << v.toObject();  // anything but a list: empty
        // Stored before the check of self: when this banner is gone, the next one still profits
        // from the answer.
        shared().lastLoad = nowMicroseconds();
        shared().list = list;
        if (self) rebuild();
    } catch (...) {
        // A failed load leaves everything as it was, without a message.
    }
}

QPushButton* InvitationsBanner::acceptButton(int index) const
{
    // An index past the end gives null, but it must not be negative. The button belongs to its
    // strip and goes with it at the next rebuild().
    return index < strips_.size() ? strips_.at(index)->findChild<QPushButton*>(QStringLiteral("accept")) : nullptr;
}

QPushButton* InvitationsBanner::declineButton(int index) const
{
    return index < strips_.size() ? strips_.at(index)->findChild<QPushButton*>(QStringLiteral("decline")) : nullptr;
}

QString InvitationsBanner::stripText(int index) const
{
    if (index >= strips_.size()) return {};
    auto* label = static_cast<TwoLines*>(strips_.at(index)->findChild<QWidget*>(QStringLiteral("invitationText")));
    return label ? label->text() : QString();
}

// Makes all strips from the shared list and handling_, so a change to either shows only after a
// call. While an answer is under way, every button of this banner is disabled.
void InvitationsBanner::rebuild()
{
    // This can run inside the click of a button in one of these strips, since accept() and
    // reject() rebuild before their first wait. Deleting the strip on the spot would destroy the
    // button while it is still emitting.
    for (QWidget* strip : std::as_const(strips_)) shell::discardWidget(strip);
    strips_.clear();
    const QList<QJsonObject>& list = shared().list;
    setVisible(!list.isEmpty());
    const bool idle = handling_.isEmpty();
    for (const QJsonObject& invitation : list) {
        auto* strip = new QWidget(this);
        strip->setObjectName(QStringLiteral("invitationStrip"));
        strip->setAutoFillBackground(true);
        QPalette pal = strip->palette();
        pal.setColor(QPalette::Window, kit::palette::color(kit::palette::accent));
        strip->setPalette(pal);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(16, 8, 12, 8);
        row->setSpacing(12);
        row->addWidget(kit::iconLabel(kMail, 20, Qt::white, strip));
        row->addWidget(new TwoLines(invitationText(invitation), strip), 1);

        auto* accept = new QPushButton(strip);
        accept->setObjectName(QStringLiteral("accept"));
        accept->setMinimumHeight(36);
        accept->setCursor(Qt::PointingHandCursor);
        kit::setButtonKind(accept, kit::ButtonKind::onAccent);
        // Without the test of idle, an invitation with no token would equal the empty handling_
        // and show a spinner while nothing runs.
        const bool mine = !idle && text(invitation, "token") == handling_;
        if (mine) {
            attachSpinner(accept, Qt::white, 16)->show();
            // Keeps room for the missing text, so the row hardly moves: a text 60 px wide gives a
            // minimum of 92.
            accept->setMinimumWidth(accept->fontMetrics().horizontalAdvance(core::tr(QStringLiteral("home_accept"))) + 32);
        } else {
            accept->setText(core::tr(QStringLiteral("home_accept")));
        }
        auto* decline = new QPushButton(core::tr(QStringLiteral("home_decline")), strip);
        decline->setObjectName(QStringLiteral("decline"));
        decline->setCursor(Qt::PointingHandCursor);
        kit::setButtonKind(decline, kit::ButtonKind::onAccentText);
        accept->setEnabled(idle);
        decline->setEnabled(idle);
        // Captured by value, and taken by value by the coroutine, because the rebuild() at its
        // start discards the strip together with this connection.
        connect(accept, &QPushButton::clicked, this, [this, invitation] { this->accept(invitation); });
        connect(decline, &QPushButton::clicked, this, [this, invitation] { reject(invitation); });
        row->addWidget(accept);
        row->addWidget(decline);
        column_->addWidget(strip);
        strips_ << strip;
    }
    Q_EMIT rebuilt();
}

QCoro::Task<> InvitationsBanner::accept(QJsonObject invitation)
{
    // One answer at a time in a banner; the disabled buttons show it, this test enforces it for
    // direct calls too.
    if (!handling_.isEmpty()) co_return;
    QPointer<InvitationsBanner> self(this);
    const QString token = text(invitation, "token");
    if (token.isEmpty()) {
        kit::toast(self, core::tr(QStringLiteral("dom_failed")), true);
        co_return;
    }
    handling_ = token;
    rebuild();
    const QString acceptPath = QStringLiteral("/invitations/") + core::pathSegment(token) + QStringLiteral("/accept");
    const QString switchPath = QStringLiteral("/auth/me/active-org");
    try {
        const QJsonValue answer = co_await core::Api::instance().post(acceptPath, QJsonObject(), {.queue = false});
        // Comes before the check of self because the shared list outlives the banner; otherwise an
        // accepted invitation would turn up again in the next one.
        drop(token);
        if (!self) co_return;
        // Cleared before the question is asked, so the other strips can be used again while it is
        // open.
        handling_.clear();
        rebuild();
        QString orgId = answer.isObject() ? text(answer.toObject(), "orgId") : QString();
        // The server's answer decides which shop to open; the invitation's own id is the fallback.
        // If both are empty, the user has joined but no switch follows.
        if (orgId.isEmpty()) orgId = text(invitation, "orgId");
        QString title = core::tr(QStringLiteral("home_inv_joined"));
        title.replace(QStringLiteral("{shop}"), text(invitation, "orgName"));
        const kit::ConfirmDialog::Texts question{title, core::tr(QStringLiteral("home_inv_open_q")),
                                                 core::tr(QStringLiteral("home_later")),
                                                 core::tr(QStringLiteral("home_open_shop"))};
        auto asked = kit::confirm(self, question);
        const bool open = co_await asked;
        if (!open || orgId.isEmpty()) co_return;
        // The shop's work ends first, and none starts until the switch is over.
        const core::Session::Leave leaving = core::Session::instance().leave();
        auto finishing = shell::finishSessionWork(self);
        // The local "leaving" lives until the try block is left, by return or by exception, so it
        // has ended before either catch runs.
        co_await std::move(finishing);
        // A shell taken down meanwhile (signed out, switched) asks nothing more.
        if (!self) co_return;
        const QJsonObject body{{QStringLiteral("orgId"), orgId}};
        // The answer is for this session only: a sign-out while it is on its
        // way must stay signed out.
        const core::Session::Ticket ownSession = core::Session::instance().ticket();
        // The ticket is taken before this wait, so switchShop() is given the session that asked,
        // not whichever is current when the answer comes.
        const QJsonValue signIn = co_await core::Api::instance().post(switchPath, body, {.queue = false});
        if (!signIn.isObject()) co_return;  // no session to switch to: nothing changes
        auto switching = shell::switchShop(signIn.toObject(), ownSession);
        co_await std::move(switching);
    } catch (const core::ApiException& e) {
        // Serves the whole chain. If the accept request failed, the invitation is still listed and
        // can be tried again; after drop() it is gone from the list, and only opening the shop has
        // failed.
        if (self) {
            handling_.clear();
            rebuild();
            kit::toast(self, kit::errorText(e), true);
        }
    } catch (...) {
        // The switch could not be taken; the old shop stays, whole.
        if (self) {
            handling_.clear();
            rebuild();
            kit::toast(self, core::tr(QStringLiteral("dom_failed")), true);
        }
    }
}

QCoro::Task<> InvitationsBanner::reject(QJsonObject invitation)
{
    if (!handling_.isEmpty()) co_return;
    QPointer<InvitationsBanner> self(this);
    const QString token = text(invitation, "token");
    if (token.isEmpty()) {
        kit::toast(self, core::tr(QStringLiteral("dom_failed")), true);
        co_return;
    }
    handling_ = token;
    rebuild();
    const QString path = QStringLiteral("/invitations/") + core::pathSegment(token) + QStringLiteral("/reject");
    try {
        // A failure throws past drop(), so the invitation stays in the list.
        co_await core::Api::instance().post(path, QJsonObject(), {.queue = false});
        drop(token);
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    } catch (...) {
    }
    // Success and failure both end here, so the buttons come back in either case.
    if (!self) co_return;
    handling_.clear();
    rebuild();
}

}  // namespace account
