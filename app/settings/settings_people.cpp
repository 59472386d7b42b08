/*
 * Builds two settings lists, the shop's locations and its users, and the edit forms behind them.
 * Each tab loads its records in a coroutine, keeps them as JSON objects and rebuilds its whole
 * column from them in redraw. Tapping a row pushes a form as a route and waits for its result; a
 * result of true makes the tab load again. The forms check the input, build the request body with
 * the rules helpers and send it. After a wait, a widget is touched only once a QPointer or the
 * result of loadList has shown that it still exists.
 */
#include "settings/settings_people.h"

#include "settings/settings_ui.h"

#include "account/invitations.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/confirm_dialog.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "shell/home_shell_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace settings {


namespace {

// Reads one value as display text. A missing or null key gives an empty string, so the forms can
// read from an empty record.
QString field(const QJsonObject& o, const char* key) { return textOf(o.value(QLatin1String(key))); }

// A round avatar with the first letter of a name.
class Avatar : public QWidget {
public:
    // An empty name shows a question mark; otherwise the first character is shown in upper case.
    explicit Avatar(const QString& name) : letter_(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper())
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = kit::palette::color(kit::palette::accent);
        // The disc is the accent colour at a tenth of its opacity, and the letter is later drawn
        // over it in the full accent colour.
        fill.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        QFont f = kit::textStyle(kit::TextRole::titleSmall).font();
        f.setWeight(QFont::Bold);
        p.setFont(f);
        // The pen was switched off so that the disc has no outline. It has to be set again here,
        // because text is drawn with the pen.
        p.setPen(kit::palette::color(kit::palette::accent));
        kit::drawText(p, rect(), Qt::AlignCenter, letter_);
    }

private:
    QString letter_;
};

}  // namespace

// Owner and path are taken by value so that the coroutine keeps its own copies across the wait.
// The state is a plain pointer into the owner, so it may be read or written after the wait only
// when the owner is still there.
QCoro::Task<bool> loadList(QPointer<QObject> owner, ListState* state, QString path)
{
    // Each call takes the next number. If call 1 is still waiting when call 2 raises the
    // generation to 2, the answer to call 1 finds 1 != 2 and is dropped, whichever answer arrives
    // first.
    const quint64 ticket = ++state->generation;
    try {
        auto request = core::Api::instance().all(path);
        QList<QJsonObject> rows = co_await request;
        // The owner is tested first: the right-hand side reads the state, which is gone once the
        // owner is.
        if (!owner || ticket != state->generation) co_return false;
        state->rows = rows;
        state->error.reset();
    } catch (const core::ApiException& e) {
        // The same test as after a successful answer, since a late failure must not replace the
        // result of a newer load. An error that does apply leaves the earlier rows in place.
        if (!owner || ticket != state->generation) co_return false;
        state->error = ui::err(e);
    }
    state->loading = false;
    co_return true;
}

// ---- Locations ------------------------------------------------------------------------------

LocationsTab::LocationsTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("locationsTab"));
    ui::listBody(this, &column_);
    ui::floatingButton(this, ui::glyph::add, [this] { open(std::nullopt); });
    // Draws the loading state first; the load started next redraws the column when it ends. Both
    // need column_, which listBody has set by now.
    redraw();
    kit::detach(this, load());
}

QCoro::Task<> LocationsTab::load()
{
    auto loaded = loadList(QPointer<QObject>(this), &state_, QStringLiteral("/locations"));
    // False means that the tab is gone or a newer load has taken over, so redraw must not be
    // called then. With true the tab is known to exist, which is why no guard of its own is needed
    // here.
    if (co_await loaded) redraw();
}

void LocationsTab::redraw()
{
    kit::clearLayout(column_);
    if (!ui::listHead(this, column_, state_.rows.isEmpty(), state_.loading, state_.error, QString(),
                      [this] { kit::detach(this, load()); }))
        return;
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {0, 0, 0, 88});
    for (const QJsonObject& loc : state_.rows) {
        const bool online = loc.value(QStringLiteral("isOnline")).toBool(false);
        auto* icon = kit::iconLabel(online ? ui::glyph::globe : ui::glyph::shop, 22);
        QWidget* trailing = nullptr;
        if (loc.value(QStringLiteral("isDefault")).toBool(false)) trailing = ui::muted(core::tr(QStringLiteral("main_point")));
        const bool inactive = !isActiveRecord(loc);
        // The row keeps its own copy of the record, so a tap opens what was drawn even if the list
        // has been replaced since. An invalid QColor stands for the normal look of an active
        // location.
        auto* row = new ui::ListRow(icon, field(loc, "name"), locationSubtitle(loc), trailing, [this, loc] { open(loc); },
                                    inactive ? kit::palette::color(kit::palette::muted) : QColor());
        row->setObjectName(QStringLiteral("location_") + ui::idOf(loc));
        col->addWidget(row);
        col->addWidget(ui::divider(16));
    }
    col->addStretch(1);
    column_->addWidget(area, 1);
}

void LocationsTab::open(std::optional<QJsonObject> location)
{
    // The lambda captures nothing and takes its data as parameters. Parameters are copied into the
    // coroutine frame, whereas captures would live in the temporary lambda object, which is
    // destroyed at the end of this statement while the coroutine is still waiting.
    [](QPointer<LocationsTab> self, std::optional<QJsonObject> location) -> QCoro::Task<> {
        auto* editor = new LocationEditScreen(location);
        const QString title = location ? field(*location, "name") : core::tr(QStringLiteral("new_location"));
        auto pushed = kit::AppRoute::push(self, ui::page(title, editor), kit::AppRoute::formWidth);
        const QVariant result = co_await pushed;
        // Anything but true, such as the empty value of a page that was just closed, ends here
        // without a reload.
        if (!self || result != QVariant(true)) co_return;
        kit::detach(self, self->load());
        ui::syncStore();
    }(QPointer<LocationsTab>(this), std::move(location));
}

LocationEditScreen::LocationEditScreen(std::optional<QJsonObject> location, QWidget* parent)
    : QWidget(parent), location_(std::move(location))
{
    setObjectName(QStringLiteral("locationEditor"));
    // A new location works on an empty record: all text fields start blank and isActiveRecord
    // gives true, so it starts out active.
    const QJsonObject rec = location_.value_or(QJsonObject());
    activeValue_ = isActiveRecord(rec);
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {16, 16, 16, 16}, 12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    name_ = ui::lineEdit(field(rec, "name"));
    address_ = ui::lineEdit(field(rec, "address"));
    city_ = ui::lineEdit(field(rec, "city"));
    phone_ = ui::lineEdit(field(rec, "phone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    col->addWidget(ui::captioned(core::tr(QStringLiteral("name")), name_));
    col->addWidget(ui::captioned(core::tr(QStringLiteral("address_short")), address_));
    col->addWidget(ui::captioned(core::tr(QStringLiteral("city")), city_));
    col->addWidget(ui::captioned(core::tr(QStringLiteral("phone")), phone_));
    // A new location and the default one get no switch, so active_ stays null for them. save still
    // sends activeValue_, which is then the value set from the record above.
    if (location_ && !rec.value(QStringLiteral("isDefault")).toBool(false)) {
        active_ = new kit::SwitchRow(core::tr(QStringLiteral("active")), std::nullopt, activeValue_,
                                     [this](bool on) { activeValue_ = on; });
        col->addWidget(active_);
    }
    col->addSpacing(8);
    auto* buttons = new QWidget;
    buttonBox_ = new QVBoxLayout(buttons);
    buttonBox_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(buttons);
    col->addStretch(1);
    redrawButton();
}

void LocationEditScreen::redrawButton()
{
    ui::showSaveButton(buttonBox_, busy_, [this] { kit::detach(this, save()); })->setObjectName(QStringLiteral("saveButton"));
}

QCoro::Task<> LocationEditScreen::save()
{
    if (busy_) co_return;
    // Checked on the trimmed text because locationBody trims too: a name of three spaces would
    // otherwise go out empty.
    if (name_->text().trimmed().isEmpty()) {
        ui::error(this, core::tr(QStringLiteral("name_required")));
        co_return;
    }
    const QJsonObject body = locationBody(name_->text(), address_->text(), city_->text(), phone_->text(), activeValue_);
    // Set before the first wait, so a second tap during sending returns at the top of this method.
    // The body is already built, so later typing does not change what is sent.
    busy_ = true;
    redrawButton();
    QPointer<LocationEditScreen> self(this);
    auto sending = ui::sendRecord(QStringLiteral("/locations"), location_, body);
    auto saving = ui::saveAndClose(this, std::move(sending));
    // On true the method leaves without touching the form. On false the guard is tested before the
    // button is freed for another attempt, as the form may have been closed during the wait.
    if (co_await saving || !self) co_return;
    busy_ = false;
    redrawButton();
}

// ---- Team -----------------------------------------------------------------------------------

TeamTab::TeamTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("teamTab"));
    ui::listBody(this, &column_);
    ui::floatingButton(this, ui::glyph::addPerson, [this] { invite(); });
    redraw();
    kit::detach(this, load());
}

// Asks for users, roles and locations one after the other and holds the answers in locals. The
// members change together at the end, so a redraw never mixes the users of one load with the roles
// of another.
QCoro::Task<> TeamTab::load()
{
    QPointer<TeamTab> self(this);
    // Numbers the loads as loadList does, so only the latest one may change the members. The same
    // counter is what reloads() returns.
    const int ticket = ++reloads_;
    try {
        auto usersRequest = core::Api::instance().all(QStringLiteral("/users"));
        QList<QJsonObject> users = co_await usersRequest;
        if (!self) co_return;
        QList<QJsonObject> roles;
        try {
            auto rolesRequest = core::Api::instance().all(QStringLiteral("/roles"));
            roles = co_await rolesRequest;
        } catch (const core::ApiException&) {
            // A failure to get the roles does not fail the tab. With an empty list, roleNameOf
            // falls back to the name of the fixed role, and the editor offers the fixed roles
            // alone.
            roles.clear();
        }
        if (!self) co_return;
        auto locationsRequest = core::Api::instance().all(QStringLiteral("/locations"));
        QList<QJsonObject> locations = co_await locationsRequest;
        if (!self || ticket != reloads_) co_return;
        users_ = users;
        roles_ = roles;
        locations_ = locations;
        error_.reset();
    } catch (const core::ApiException& e) {
        if (!self || ticket != reloads_) co_return;
        error_ = ui::err(e);
    }
    // Reached after success and after failure, but only by the latest load, since the outdated
    // ones have returned above.
    loading_ = false;
    redraw();
}

void TeamTab::redraw()
{
    kit::clearLayout(column_);
    if (!ui::listHead(this, column_, users_.isEmpty(), loading_, error_, core::tr(QStringLiteral("no_team")),
                      [this] { kit::detach(this, load()); }))
        return;
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {0, 0, 0, 88});
    auto* invites = new account::PendingInvites;
    invites->setObjectName(QStringLiteral("pendingInvites"));
    col->addWidget(invites);
    bool first = true;
    for (const QJsonObject& user : users_) {
        if (!first) col->addWidget(ui::divider(16));
        first = false;
        auto* role = ui::muted(roleNameOf(user, roles_));
        auto* row = new ui::ListRow(new Avatar(field(user, "name")), field(user, "name"), field(user, "email"), role,
                                    [this, user] { open(user); });
        row->setObjectName(QStringLiteral("user_") + ui::idOf(user));
        col->addWidget(row);
    }
    col->addStretch(1);
    column_->addWidget(area, 1);
}

void TeamTab::open(QJsonObject user)
{
    [](QPointer<TeamTab> self, QJsonObject user) -> QCoro::Task<> {
        auto* editor = new UserEditScreen(user, self->roles_, self->locations_);
        shell::ShellAppBar* bar = nullptr;
        QWidget* pageWidget = ui::page(field(user, "name"), editor, &bar);
        // The form creates its delete button without placing it, and the page's bar takes it in.
        // It is null for an owner and for the signed-in user's own record.
        if (QWidget* del = editor->deleteButton()) bar->addAction(del);
        auto pushed = kit::AppRoute::push(self, pageWidget, kit::AppRoute::formWidth);
        const QVariant result = co_await pushed;
        if (self && result == QVariant(true)) kit::detach(self, self->load());
    }(QPointer<TeamTab>(this), std::move(user));
}

void TeamTab::invite()
{
    [](QPointer<TeamTab> self) -> QCoro::Task<> {
        kit::Navigator* nav = kit::Navigator::of(self);
        if (!nav) co_return;
        // The invitation page, replaced by the new-user editor when asked.
        auto creation = std::make_shared<std::optional<kit::Completion>>();
        // The callback below is built before the screen that receives it, so it cannot capture the
        // screen. It captures this shared holder instead, which is filled as soon as the screen
        // exists.
        auto invitePage = std::make_shared<QPointer<QWidget>>();
        auto* inviteScreen = new account::InviteScreen([self, creation, invitePage, nav = QPointer<kit::Navigator>(nav)] {
            if (!self || !nav) return;
            auto* editor = new UserEditScreen(std::nullopt, self->roles_, self->locations_);
            auto* route = new kit::AppRoute(ui::page(core::tr(QStringLiteral("new_user")), editor), kit::AppRoute::formWidth);
            *creation = route->result();
            // The editor's completion has been stored before the invitation route is removed. When
            // that removal ends the wait below, the waiting coroutine can already see that an
            // editor took over.
            kit::Route* inviteRoute = kit::Navigator::routeOf(*invitePage);
            nav->pushRouteNow(route);
            if (inviteRoute) nav->removeRoute(inviteRoute, false);
        });
        *invitePage = inviteScreen;
        auto pushed = kit::AppRoute::push(self, inviteScreen, kit::AppRoute::formWidth);
        QVariant result = co_await pushed;
        if (!self) co_return;
        // When the editor replaced the invitation page, the result so far belongs to the removed
        // page. The editor's own result takes its place and decides about the reload.
        if (creation->has_value()) {
            kit::Completion done = **creation;
            auto waiting = done.wait();
            result = co_await waiting;
            if (!self) co_return;
        }
        if (result == QVariant(true)) kit::detach(self, self->load());
    }(QPointer<TeamTab>(this));
}

UserEditScreen::UserEditScreen(std::optional<QJsonObject> user, QList<QJsonObject> roles, QList<QJsonObject> locations,
                               QWidget* parent)
    : QWidget(parent), user_(std::move(user)), roles_(std::move(roles)), locations_(std::move(locations))
{
    setObjectName(QStringLiteral("userEditor"));
    const QJsonObject rec = user_.value_or(QJsonObject());
    role_ = initialRoleChoice(user_);
    // Ids are kept as text, so an id stored as the number 7 and one stored as the string "7"
    // compare equal.
    for (const QJsonValue& id : rec.value(QStringLiteral("locationIds")).toArray()) locs_ << textOf(id);
    const std::optional<QJsonObject>& me = core::Session::instance().user();
    const bool self = user_ && me && ui::idOf(*me) == ui::idOf(*user_);

    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {16, 16, 16, 16}, 12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    name_ = ui::lineEdit(field(rec, "name"));
    email_ = ui::lineEdit(field(rec, "email"));
    // The address can be typed only for a new user, which matches userBody: it leaves the email
    // out for an existing one.
    email_->setEnabled(isNew());
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    phone_ = ui::lineEdit(field(rec, "phone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    col->addWidget(ui::captioned(core::tr(QStringLiteral("name")), name_));
    col->addWidget(ui::captioned(core::tr(QStringLiteral("email")), email_));
    col->addWidget(ui::captioned(core::tr(QStringLiteral("phone")), phone_));
    if (isNew()) {
        password_ = ui::lineEdit(QString());
        password_->setObjectName(QStringLiteral("passwordField"));
        password_->setEchoMode(QLineEdit::Password);
        password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        col->addWidget(ui::captioned(core::tr(QStringLiteral("password_min8")), password_));
    }
    // An owner gets no role or location controls. userBody likewise sends neither for an owner, so
    // role_ and locs_ have no effect there.
    if (!isOwner()) {
        roleBox_ = new QComboBox;
        roleBox_->setObjectName(QStringLiteral("roleField"));
        roleBox_->setMinimumHeight(44);
        for (const char* r : {"admin", "manager", "cashier", "warehouse"})
            roleBox_->addItem(core::tr(QStringLiteral("role_") + QLatin1String(r)), QStringLiteral("fixed:") + QLatin1String(r));
        // The prefix keeps the two kinds of role apart: a custom role whose id is "admin" becomes
        // "custom:admin" and cannot be taken for "fixed:admin".
        for (const QJsonObject& r : roles_) roleBox_->addItem(field(r, "name"), QStringLiteral("custom:") + ui::idOf(r));
        // findData gives -1 for a role that is not listed, for example a custom role when the
        // roles failed to load. The box then shows no choice, but role_ keeps its value and is
        // sent back as it was.
        roleBox_->setCurrentIndex(roleBox_->findData(role_));
        // activated fires for a choice by the user and not for setCurrentIndex, so selecting an
        // entry from code leaves role_ alone.
        connect(roleBox_, &QComboBox::activated, this, [this](int i) { role_ = roleBox_->itemData(i).toString(); });
        col->addWidget(ui::captioned(core::tr(QStringLiteral("role")), roleBox_));
        // With one location or none there is nothing to choose. The ids read from the record stay
        // in locs_ and are still part of the draft.
        if (locations_.size() > 1) {
            col->addWidget(ui::bold(core::tr(QStringLiteral("user_locations"))));
            auto* hint = ui::muted(core::tr(QStringLiteral("user_locations_hint")));
            hint->setWordWrap(true);
            col->addWidget(hint);
            for (const QJsonObject& loc : locations_) {
                const QString id = ui::idOf(loc);
                auto* box = new QCheckBox(field(loc, "name"));
                box->setObjectName(QStringLiteral("loc_") + id);
                box->setChecked(locs_.contains(id));
                connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setLocation(id, on); });
                boxes_ << box;
                col->addWidget(box);
            }
        }
    }
    if (user_ && !isOwner() && !self) {
        auto* del = ui::barButton(ui::glyph::trash, core::tr(QStringLiteral("delete")), [this] { kit::detach(this, remove()); });
        del->setObjectName(QStringLiteral("deleteButton"));
        delete_ = del;
    }
    col->addSpacing(8);
    auto* buttons = new QWidget;
    buttonBox_ = new QVBoxLayout(buttons);
    buttonBox_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(buttons);
    col->addStretch(1);
    redrawButton();
}

void UserEditScreen::setRoleChoice(const QString& choice)
{
    // Set directly, because moving the box from code does not run the handler that normally
    // updates role_.
    role_ = choice;
    if (roleBox_) roleBox_->setCurrentIndex(roleBox_->findData(choice));
}

void UserEditScreen::setLocation(const QString& id, bool ticked)
{
    // Keeps each id once even if it is ticked twice. Ids without a box on this form are left as
    // they are.
    if (ticked && !locs_.contains(id)) locs_ << id;
    if (!ticked) locs_.removeAll(id);
}

UserDraft UserEditScreen::draft() const
{
    // Texts are copied as typed; userBody does the trimming. Without a password field, as for an
    // existing user, the password is empty.
    UserDraft d;
    d.name = name_->text();
    d.email = email_->text();
    d.phone = phone_->text();
    d.password = password_ ? password_->text() : QString();
    d.role = role_;
    d.locationIds = locs_;
    return d;
}

void UserEditScreen::redrawButton()
{
    ui::showSaveButton(buttonBox_, busy_, [this] { kit::detach(this, save()); })->setObjectName(QStringLiteral("saveButton"));
}

QCoro::Task<> UserEditScreen::save()
{
    if (busy_) co_return;
    // One snapshot serves both the check and the body, so what was checked is exactly what is
    // sent.
    const UserDraft d = draft();
    if (const auto problem = userDraftProblem(isNew(), d)) {
        ui::error(this, core::tr(*problem));
        co_return;
    }
    const QJsonObject body = userBody(user_, d);
    busy_ = true;
    redrawButton();
    QPointer<UserEditScreen> self(this);
    // A new user's body carries the password: it is sent now or not at all,
    // never kept in the offline queue.
    const core::PostOptions unqueued{.queue = false};
    auto sending = ui::sendRecord(QStringLiteral("/users"), user_, body, unqueued);
    auto saving = ui::saveAndClose(this, std::move(sending));
    if (co_await saving || !self) co_return;
    busy_ = false;
    redrawButton();
}

QCoro::Task<> UserEditScreen::remove()
{
    if (!user_) co_return;
    // Nothing of this form is used after the wait, so no guard is needed.
    auto removing = ui::removeAndClose(this, core::tr(QStringLiteral("delete_user_q")), QStringLiteral("/users/") + core::pathSegment(ui::idOf(*user_)));
    co_await removing;
}

}  // namespace settings
