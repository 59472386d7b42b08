#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace account {

// The invitations addressed to the signed-in user, one blue strip each, with
// accept and decline, above the home shell's page. Accepting can switch to
// the inviting shop. Takes no space while there is none.
//
// The list and the time of its last successful load are kept for the life
// of the process and shared by every banner, so a banner created within
// 60 s of the last load (the shell created anew after a shop switch) shows
// it without asking again.
class InvitationsBanner : public QWidget {
    Q_OBJECT
public:
    explicit InvitationsBanner(QWidget* parent = nullptr);

    // The shared list.
    static const QList<QJsonObject>& invitations();
    // Tests: forgets the shared list and its load time; replaces the clock
    // (microseconds since the epoch; none restores the system's).
    static void resetShared();
    static void setClock(std::function<qint64()> nowMicroseconds);

    // The token being accepted or declined; empty while idle.
    QString handling() const { return handling_; }
    QPushButton* acceptButton(int index) const;
    QPushButton* declineButton(int index) const;
    // The text of a strip.
    QString stripText(int index) const;

    QCoro::Task<> accept(QJsonObject invitation);
    QCoro::Task<> reject(QJsonObject invitation);

Q_SIGNALS:
    // After every rebuild (tests wait on it).
    void rebuilt();

private:
    QCoro::Task<> load();
    void rebuild();

    QString handling_;
    QVBoxLayout* column_ = nullptr;
    QList<QWidget*> strips_;
};

// "home_inv_text" with "{who}" and "{shop}" filled in (empty when missing).
QString invitationText(const QJsonObject& invitation);

}  // namespace account
