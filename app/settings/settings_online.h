#pragma once

#include "settings/settings_rules.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace settings {

// The shop's merchant accounts of the two online payment services. The
// stored secret keys never reach this device's screen, files or logs: the
// server's copy is shown only as a masked placeholder, a new key is typed
// into a password field and sent only when one was typed.
class OnlinePaymentsTab : public QWidget {
    Q_OBJECT
public:
    explicit OnlinePaymentsTab(QWidget* parent = nullptr);
    bool loading() const { return loading_; }
    bool showKeys() const { return showKeys_; }
    void setShowKeys(bool on);
    // Click merchant, Click service, Click secret, Payme merchant, Payme secret.
    QLineEdit* field(int index) const { return fields_.value(index); }
    MerchantFields fields() const;
    QCoro::Task<> load();
    QCoro::Task<> save();

    // What a stored key shows in its empty field.
    static QString storedKeyMask();

private:
    void redraw();
    QList<QLineEdit*> fields_;
    bool clickStored_ = false;
    bool paymeStored_ = false;
    bool loading_ = true;
    bool saving_ = false;
    bool showKeys_ = false;
    std::optional<QString> error_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<QVBoxLayout> saveBox_;
};

}  // namespace settings
