/*
 * Creates invitations to the team and lists the pending ones, both through the "/invitations" path
 * of the API client. InviteScreen keeps the chosen kind and role, lets refresh() derive the send
 * button from them and the typed contact, and after a successful send() switches to a second page
 * with the link. PendingInvites draws itself wholly from rows_ and revoking_: load() and cancel()
 * change these and then call rebuild(). The requests are coroutines that can outlive their widget,
 * so they hold a QPointer and test it after each wait before touching members.
 */
#include "account/invitations.h"

#include "kit/confirm_dialog.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/translations.h"
#include "platform/platform_services.h"
#include "account/auth_frame.h"
#include "shell/home_shell_parts.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/text_labels.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace account {

namespace {

constexpr char32_t kArrowLeft = 0xE048;
constexpr char32_t kMail = 0xE10F;
constexpr char32_t kPhone = 0xE133;
constexpr char32_t kCopy = 0xE09E;
constexpr char32_t kShare = 0xE156;
constexpr char32_t kCircleCheck = 0xE226;
constexpr QRgb kGreen = 0xFF12B76A;
constexpr QRgb kAmber100 = 0xFFFFECB3;
constexpr QRgb kAmber800 = 0xFFFF8F00;

using core::t;

// Reads a string or a number as text, so an id may arrive as either. With 15 significant digits
// 1234567 stays "1234567"; the default of 6 would give "1.23457e+06". A missing key, null, a
// boolean or a nested value gives an empty string.
QString field(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// A row of the role list: the radio, the title and the grey description
// under it; a click anywhere on the row chooses it.
class RoleRow final : public QWidget {
public:
    RoleRow(const QString& role, QButtonGroup* group, QWidget* parent) : QWidget(parent)
    {
        // InviteScreen finds the row by this name, in roleRow() and in setRole().
        setObjectName(QStringLiteral("role_") + role);
        setCursor(Qt::PointingHandCursor);
        radio_ = new QRadioButton(this);
        // The radios sit in different parents, so Qt's exclusiveness among siblings wouldn't link
        // them; the group does, and it reports the click to InviteScreen.
        group->addButton(radio_);
        // Read back by the handler of the group's buttonClicked to learn which role was chosen.
        radio_->setProperty("role", role);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kit::plainLabel(core::tr(QStringLiteral("role_") + role), kit::TextRole::titleSmall));
        auto* description = kit::plainLabel(core::tr(QStringLiteral("cu_role_perm_") + role), kit::TextRole::bodySmall);
        texts->addWidget(description);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 8, 4, 8);
        row->setSpacing(12);
        row->addWidget(radio_, 0, Qt::AlignTop);
        // The labels above were made without a parent; joining the row's layout here gives them
        // this widget as parent.
        row->addLayout(texts, 1);
    }
    QRadioButton* radio() const { return radio_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go outside the row cancels the choice, as with a button. click() rather than
        // setChecked(), because only a click makes the group emit buttonClicked, which leads to
        // setRole().
        if (rect().contains(event->position().toPoint())) radio_->click();
    }

private:
    QRadioButton* radio_;
};

// A round badge with an icon in the middle.
class Badge final : public QWidget {
public:
    Badge(char32_t icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(40, 40); }
    char32_t icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::palette::color(kAmber100));
        p.drawEllipse(rect());
        kit::paintIcon(p, QRectF(rect()), icon_, 20, kit::palette::color(kAmber800));
    }

private:
    char32_t icon_;
};

}  // namespace

// The roles in the order the form lists them. Each word is also the value sent to the server and
// the ending of two translation keys, "role_" and "cu_role_perm_", so a new role needs both texts.
const QStringList& inviteRoles()
{
    static const QStringList roles = {QStringLiteral("cashier"), QStringLiteral("manager"), QStringLiteral("admin")};
    return roles;
}

bool validInviteContact(const QString& kind, const QString& text)
{
    const QString value = text.trimmed();
    if (kind == QLatin1String("email")) {
        static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        return pattern.match(value).hasMatch();
    }
    int digits = 0;
    for (const QChar c : value)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ++digits;
    return digits >= 7;
}

// ---- InviteScreen --------------------------------------------------------------

InviteScreen::InviteScreen(std::function<void()> withPassword, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inviteScreen"));
    // Back and Alt+Left close it with its result, like its own buttons.
    kit::setBackRule(this, [this] { close(); });
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::page));
    setPalette(pal);

    bar_ = new shell::ShellAppBar(t("cu_inv_title"), this);
    bar_->setLeading(kArrowLeft, QString(), [this] { close(); });

    // The form.
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(16, 16, 16, 16);
    formLayout->setSpacing(16);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto* kindGroup = new QButtonGroup(this);
    // The two words serve as translation keys, as parts of the object names and, through kind_, as
    // the key of the contact in the request.
    for (const char* k : {"email", "phone"}) {
        auto* b = new QPushButton(t(k), form);
        b->setObjectName(QStringLiteral("kind_") + QLatin1String(k));
        kit::setButtonKind(b, kit::ButtonKind::segment);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        // The group is exclusive, so clicking the chosen segment again doesn't switch it off.
        kindGroup->addButton(b);
        segments->addWidget(b, 1);
        kinds_ << b;
        const QString kind = QLatin1String(k);
        connect(b, &QPushButton::clicked, this, [this, kind] { setKind(kind); });
    }
    formLayout->addLayout(segments);
    contactLabel_ = kit::plainLabel(QString(), kit::TextRole::labelMedium, form);
    contact_ = new QLineEdit(form);
    contact_->setObjectName(QStringLiteral("contact"));
    auto* contactGroup = new QVBoxLayout;
    contactGroup->setSpacing(6);
    contactGroup->addWidget(contactLabel_);
    contactGroup->addWidget(contact_);
    formLayout->addLayout(contactGroup);
    auto* roleHeading = kit::plainLabel(t("role"), kit::TextRole::titleSmall, form);
    roleHeading->setFont(kit::textFont(16, 700));
    formLayout->addWidget(roleHeading);
    roles_ = new QButtonGroup(this);
    auto* roleList = new QVBoxLayout;
    roleList->setSpacing(0);
    for (const QString& role : inviteRoles()) {
        auto* row = new RoleRow(role, roles_, form);
        roleRows_ << row;
        roleList->addWidget(row);
    }
    formLayout->addLayout(roleList);
    send_ = new QPushButton(form);
    send_->setObjectName(QStringLiteral("send"));
    kit::setButtonKind(send_, kit::ButtonKind::filled);
    send_->setCursor(Qt::PointingHandCursor);
    spinner_ = attachSpinner(send_, Qt::white);
    formLayout->addWidget(send_);
    withPassword_ = new QPushButton(t("cu_inv_with_password"), form);
    withPassword_->setObjectName(QStringLiteral("withPassword"));
    kit::setButtonKind(withPassword_, kit::ButtonKind::text);
    // Without a callback the button stays visible but can't be pressed.
    withPassword_->setEnabled(static_cast<bool>(withPassword));
    formLayout->addWidget(withPassword_);
    formLayout->addStretch(1);

    // The view once the invitation exists.
    auto* sent = new QWidget;
    auto* sentLayout = new QVBoxLayout(sent);
    sentLayout->setContentsMargins(16, 16, 16, 16);
    sentLayout->setSpacing(16);
    auto* card = new QFrame(sent);
    card->setObjectName(QStringLiteral("inviteReady"));
    kit::makeCard(card);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    cardLayout->setSpacing(8);
    auto* readyRow = new QHBoxLayout;
    readyRow->setSpacing(12);
    readyRow->addWidget(kit::iconLabel(kCircleCheck, 28, kit::palette::color(kGreen), card));
    auto* ready = kit::plainLabel(t("cu_inv_ready"), kit::TextRole::titleMedium, card);
    ready->setFont(kit::textFont(17, 700));
    readyRow->addWidget(ready, 1);
    cardLayout->addLayout(readyRow);
    cardLayout->addWidget(kit::plainLabel(t("cu_inv_ready_hint"), kit::TextRole::bodySmall, card));
    linkLabel_ = kit::plainLabel(QString(), kit::TextRole::bodyMedium, card);
    linkLabel_->setObjectName(QStringLiteral("link"));
    linkLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    cardLayout->addWidget(linkLabel_);
    sentLayout->addWidget(card);
    linkButtons_ = new QWidget(sent);
    auto* buttons = new QHBoxLayout(linkButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    copy_ = new QPushButton(kit::icon(kCopy, 18, kit::palette::color(kit::palette::ink)), t("copy_link"), linkButtons_);
    copy_->setObjectName(QStringLiteral("copyLink"));
    kit::setButtonKind(copy_, kit::ButtonKind::outlined);
    share_ = new QPushButton(kit::icon(kShare, 18, kit::palette::color(kit::palette::white)), t("cu_share"), linkButtons_);
    share_->setObjectName(QStringLiteral("share"));
    kit::setButtonKind(share_, kit::ButtonKind::filled);
    buttons->addWidget(copy_, 1);
    buttons->addWidget(share_, 1);
    sentLayout->addWidget(linkButtons_);
    backToTeam_ = new QPushButton(t("cu_back_to_team"), sent);
    backToTeam_->setObjectName(QStringLiteral("backToTeam"));
    kit::setButtonKind(backToTeam_, kit::ButtonKind::text);
    sentLayout->addWidget(backToTeam_);
    sentLayout->addStretch(1);

    stack_ = new QStackedWidget(this);
    // The order fixes the indexes: the form is page 0 and shown first, the finished invitation is
    // page 1, which showSent() selects.
    for (QWidget* page : {form, sent}) {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        kit::makeTransparent(scroll);
        scroll->setWidget(page);
        stack_->addWidget(scroll);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(stack_, 1);

    connect(contact_, &QLineEdit::textChanged, this, &InviteScreen::refresh);
    // Enter follows the button's state, so it can't send an invalid contact or start a second
    // request while one is running.
    connect(contact_, &QLineEdit::returnPressed, this, [this] {
        if (send_->isEnabled()) send();
    });
    // buttonClicked comes from clicks, not from setChecked(), so setRole() can set the radios
    // without calling itself again.
    connect(roles_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { setRole(b->property("role").toString()); });
    // The returned task is dropped; the coroutine goes on without it and guards itself against the
    // screen's end.
    connect(send_, &QPushButton::clicked, this, [this] { send(); });
    connect(withPassword_, &QPushButton::clicked, this, [withPassword] {
        if (withPassword) withPassword();
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(link());
        kit::toast(this, t("link_copied"));
    });
    connect(share_, &QPushButton::clicked, this, [this] { platform::Platform::share().shareText(link()); });
    connect(backToTeam_, &QPushButton::clicked, this, &InviteScreen::close);

    // Brings the widgets in line with the starting kind and role. It needs the buttons, rows,
    // field and spinner made above.
    setKind(kind_);
    setRole(role_);
}

// Null for a kind that has no segment.
QPushButton* InviteScreen::kindButton(const QString& kind) const
{
    for (QPushButton* b : kinds_)
        if (b->objectName() == QStringLiteral("kind_") + kind) return b;
    return nullptr;
}

QWidget* InviteScreen::roleRow(const QString& role) const
{
    for (QWidget* row : roleRows_)
        if (row->objectName() == QStringLiteral("role_") + role) return row;
    return nullptr;
}

// A new kind starts with an empty field, its own label, hint and keyboard.
void InviteScreen::setKind(const QString& kind)
{
    // Set before the field is cleared: clear() emits textChanged when there was text, and
    // refresh() then checks by the new kind.
    kind_ = kind;
    // The checked button of an exclusive group ignores setChecked(false); it goes off when the
    // chosen one is set, so the order of this loop doesn't matter.
    for (QPushButton* b : kinds_) b->setChecked(b->objectName() == QStringLiteral("kind_") + kind);
    const bool email = kind == QLatin1String("email");
    contactLabel_->setText(core::tr(kind));
    contact_->clear();
    contact_->setPlaceholderText(email ? QStringLiteral("name@company.com") : QStringLiteral("998 90 123 45 67"));
    contact_->setInputMethodHints(email ? Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase : Qt::ImhDialableCharactersOnly);
    contact_->setFocus();
    // Needed besides the signal, since clearing an already empty field emits nothing.
    refresh();
}

void InviteScreen::setRole(const QString& role)
{
    role_ = role;
    // The cast holds because the constructor puts nothing but RoleRow objects in this list.
    for (QWidget* row : roleRows_) static_cast<RoleRow*>(row)->radio()->setChecked(row->objectName() == QStringLiteral("role_") + role);
}

// Derives the send button from busy_, kind_ and the typed text, so it must be called after a
// change to any of them. While busy the label is empty, which leaves the middle of the button to
// the spinner.
void InviteScreen::refresh()
{
    send_->setEnabled(!busy_ && validInviteContact(kind_, contact_->text()));
    send_->setText(busy_ ? QString() : t("cu_inv_send"));
    spinner_->setVisible(busy_);
}

void InviteScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once created() is true the form is no longer the page in view, so its field shouldn't take
    // the focus.
    if (!created()) contact_->setFocus();
}

void InviteScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The back rule, the bar's arrow, Escape and the button back to the team all end here, so the
// opener gets the same result, created(), whichever was used.
void InviteScreen::close() { kit::Navigator::popFrom(this, created()); }

QCoro::Task<> InviteScreen::send()
{
    // The button and Enter already demand a valid contact; this covers a call that comes by
    // another way.
    if (!validInviteContact(kind_, contact_->text())) {
        kit::toast(this, t("cu_inv_contact_bad"), true);
        co_return;
    }
    QPointer<InviteScreen> self(this);
    // Set before the request starts, so that refresh() disables the button and no second
    // invitation can be posted meanwhile.
    busy_ = true;
    refresh();
    const QString path = QStringLiteral("/invitations");
    // The kind is itself the key, so the body holds either "email" or "phone" beside the role, for
    // instance "phone" with the number and "role" with "cashier". The contact is trimmed, as it
    // was for the check.
    const QJsonObject body{{kind_, contact_->text().trimmed()}, {QStringLiteral("role"), role_}};
    try {
        const QJsonValue answer = co_await core::Api::instance().post(path, body, {.queue = false});
        if (self) {
            // An answer that isn't an object, or has no "inviteUrl", still counts as sent;
            // showSent() then leaves out the link.
            link_ = answer.isObject() ? field(answer.toObject(), "inviteUrl") : QString();
            showSent();
        }
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    } catch (...) {
    }
    // Success and failure meet here, so the button always comes out of its busy state while the
    // screen exists. After a failure the typed contact is still there for another try.
    if (!self) co_return;
    busy_ = false;
    refresh();
}

void InviteScreen::showSent()
{
    // With no link, its label and the copy and share buttons are hidden together, as they would
    // have nothing to work on.
    const bool hasLink = !link().isEmpty();
    linkLabel_->setText(link());
    linkLabel_->setVisible(hasLink);
    linkButtons_->setVisible(hasLink);
    stack_->setCurrentIndex(1);
}

// ---- PendingInvites ------------------------------------------------------------

QString pendingInviteSubtitle(const QJsonObject& invitation)
{
    const QString separator = QStringLiteral(" · ");
    // Joins three parts: the role's title, the inviter's name after "cu_inv_by", and the day after
    // "cu_inv_expires". The separators don't depend on the values, so a missing name leaves its
    // part with the lead-in text alone.
    return core::tr(QStringLiteral("role_") + field(invitation, "role")) + separator + t("cu_inv_by") + QLatin1Char(' ') +
           field(invitation, "inviterName") + separator + t("cu_inv_expires") + QLatin1Char(' ') +
           kit::dayText(invitation.value(QLatin1String("expiresAt")).toVariant());
}

PendingInvites::PendingInvites(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pendingInvites"));
    list_ = new QVBoxLayout(this);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(4);
    connect(&core::Session::instance(), &core::Session::changed, this, &PendingInvites::rebuild);  // the language
    // With no rows yet this hides the widget, so it takes no room until load() brings some.
    rebuild();
    load();
}

// Replaces the rows with the server's list. loaded() is emitted after a successful answer only,
// and after rebuild(), so a listener finds the new rows in place.
QCoro::Task<> PendingInvites::load()
{
    QPointer<PendingInvites> self(this);
    const QString path = QStringLiteral("/invitations");
    try {
        const QJsonValue answer = co_await core::Api::instance().get(path);
        // The widget may have been destroyed during the wait; from here on members are used.
        if (!self) co_return;
        QList<QJsonObject> rows;
        for (const QJsonValue& v : answer.toArray()) rows << v.toObject();  // anything but a list: empty
        rows_ = rows;
        rebuild();
        Q_EMIT loaded();
    } catch (const core::ApiException&) {
        // The list keeps what it had.
    }
}

// Null when no row with this id is on display. The button is replaced at each rebuild(), so the
// pointer shouldn't be kept.
QToolButton* PendingInvites::revokeButton(const QString& id) const
{
    return findChild<QToolButton*>(QStringLiteral("revoke_") + id);
}

// Throws away the rows on display and builds them anew from rows_. Texts are fixed when a row is
// made, so a change of language comes through here as well.
void PendingInvites::rebuild()
{
    // takeAt() gives up the layout item but not the widget it points to, so the two are disposed
    // of separately.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) shell::discardWidget(w);
        delete item;
    }
    // With no invitations both headings vanish too.
    setVisible(!rows_.isEmpty());
    if (rows_.isEmpty()) return;
    const auto heading = [this](const QString& text) {
        QLabel* label = kit::plainLabel(text, kit::TextRole::labelMedium, this);
        label->setFont(kit::textFont(14, 700));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, kit::palette::color(kit::palette::muted));
        label->setPalette(pal);
        label->setContentsMargins(4, 8, 4, 4);
        return label;
    };
    list_->addWidget(heading(t("cu_inv_pending")));
    for (const QJsonObject& invitation : std::as_const(rows_)) {
        const QString id = field(invitation, "id");
        // An invitation without an email is shown by its phone number, with the phone badge; if
        // both are present the email wins.
        const QString email = field(invitation, "email");
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("invite_") + id);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 6, 4, 6);
        layout->setSpacing(12);
        layout->addWidget(new Badge(email.isEmpty() ? kPhone : kMail, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kit::plainLabel(email.isEmpty() ? field(invitation, "phone") : email, kit::TextRole::titleSmall, row));
        texts->addWidget(kit::plainLabel(pendingInviteSubtitle(invitation), kit::TextRole::bodySmall, row));
        layout->addLayout(texts, 1);
        auto* revoke = new QToolButton(row);
        revoke->setObjectName(QStringLiteral("revoke_") + id);
        revoke->setIcon(kit::icon(kit::icons::close, 20, kit::palette::color(kit::palette::errorRed)));
        revoke->setIconSize(QSize(20, 20));
        revoke->setToolTip(t("cu_inv_revoke"));
        revoke->setCursor(Qt::PointingHandCursor);
        // The mark is kept by id outside the button, so a rebuild during a running revocation, say
        // after a change of language, makes the new button disabled too.
        revoke->setEnabled(!revoking_.contains(id));
        // The lambda holds its own copy of the invitation, which stays valid when rows_ is
        // replaced.
        connect(revoke, &QToolButton::clicked, this, [this, invitation] { cancel(invitation); });
        layout->addWidget(revoke, 0, Qt::AlignVCenter);
        list_->addWidget(row);
    }
    list_->addWidget(heading(t("team")));
}

// Taken by value, so the coroutine owns its copy: the rebuild() below discards the button whose
// lambda supplied it. On success the row goes, on failure it stays and can be revoked again.
QCoro::Task<> PendingInvites::cancel(QJsonObject invitation)
{
    QPointer<PendingInvites> self(this);
    const QString id = field(invitation, "id");
    QString contact = field(invitation, "email");
    if (contact.isEmpty()) contact = field(invitation, "phone");
    const kit::ConfirmDialog::Texts question{t("cu_inv_cancel_q"), contact, t("cancel"), t("cu_inv_revoke")};
    auto asked = kit::confirm(this, question, true);
    const bool yes = co_await asked;
    // Nothing has been marked yet, so a refusal needs no tidying up.
    if (!yes || !self) co_return;
    revoking_.insert(id);
    // Shows the button as disabled before the request leaves, so it can't be pressed twice.
    rebuild();
    const QString path = QStringLiteral("/invitations/") + core::pathSegment(id);
    try {
        co_await core::Api::instance().del(path);
        if (self) {
            // Matched by id, not by position, because load() may have replaced the rows during the
            // wait; if the row is already gone nothing is removed.
            rows_.removeIf([&id](const QJsonObject& row) { return field(row, "id") == id; });
            kit::toast(self, t("cu_inv_cancelled"));
        }
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    } catch (...) {
    }
    if (!self) co_return;
    // Must come before the rebuild, or a row that survived a failure would keep its button
    // disabled.
    revoking_.remove(id);
    rebuild();
}

}  // namespace account
