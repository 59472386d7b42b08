#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace shell {
class ShellAppBar;
}
namespace kit {
class Spinner;
}

namespace account {

// The roles an invitation offers, in order: "cashier", "manager", "admin".
const QStringList& inviteRoles();

// Whether the contact (trimmed) can be invited: for "email" exactly one "@"
// with text before it and a dot after it with text on both sides, no blank;
// for "phone" at least 7 decimal digits, whatever else it holds.
bool validInviteContact(const QString& kind, const QString& text);

// Invites a new member of staff by e-mail or phone with a role and shows the
// link the server made. Closes with true once an invitation was created
// (also when the server gave no link), false before; every way of closing
// it goes through that rule.
class InviteScreen : public QWidget {
    Q_OBJECT
public:
    // `withPassword` is the action of the button that creates an account
    // with a password instead; without one that button is disabled.
    explicit InviteScreen(std::function<void()> withPassword = {}, QWidget* parent = nullptr);

    QString kind() const { return kind_; }
    QString role() const { return role_; }
    bool busy() const { return busy_; }
    bool created() const { return link_.has_value(); }
    QString link() const { return link_.value_or(QString()); }

    void setKind(const QString& kind);
    void setRole(const QString& role);
    // Closes the page with its result.
    void close();

    QLineEdit* contactField() const { return contact_; }
    QPushButton* kindButton(const QString& kind) const;
    QWidget* roleRow(const QString& role) const;
    QPushButton* sendButton() const { return send_; }
    QPushButton* withPasswordButton() const { return withPassword_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* shareButton() const { return share_; }
    QPushButton* backToTeamButton() const { return backToTeam_; }
    QLabel* linkLabel() const { return linkLabel_; }
    shell::ShellAppBar* appBar() const { return bar_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> send();
    void showSent();
    void refresh();

    QString kind_ = QStringLiteral("email");
    QString role_ = QStringLiteral("cashier");
    std::optional<QString> link_;
    bool busy_ = false;

    shell::ShellAppBar* bar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* contactLabel_ = nullptr;
    QLineEdit* contact_ = nullptr;
    QList<QPushButton*> kinds_;
    QList<QWidget*> roleRows_;
    QButtonGroup* roles_ = nullptr;
    QPushButton* send_ = nullptr;
    kit::Spinner* spinner_ = nullptr;
    QPushButton* withPassword_ = nullptr;
    QLabel* linkLabel_ = nullptr;
    QWidget* linkButtons_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* share_ = nullptr;
    QPushButton* backToTeam_ = nullptr;
};

// The shop's open invitations with their role, inviter and expiry, each
// with a revoke button; followed by the heading of the team list that the
// caller shows below it. Takes no space while the list is empty. Loads once,
// when it is created.
class PendingInvites : public QWidget {
    Q_OBJECT
public:
    explicit PendingInvites(QWidget* parent = nullptr);

    const QList<QJsonObject>& invitations() const { return rows_; }
    bool revoking(const QString& id) const { return revoking_.contains(id); }
    // The revoke button of an invitation's row.
    QToolButton* revokeButton(const QString& id) const;
    // Asks, then revokes.
    QCoro::Task<> cancel(QJsonObject invitation);

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> load();
    void rebuild();

    QList<QJsonObject> rows_;
    QSet<QString> revoking_;
    QVBoxLayout* list_ = nullptr;
};

// The subtitle of a pending invitation: its role, who invited and until when.
QString pendingInviteSubtitle(const QJsonObject& invitation);

}  // namespace account
