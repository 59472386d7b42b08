#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace settings {

// The AI features the storefront's customers use (try-on for clothing and
// shoe shops, the bouquet generator for flower shops) and their limits.
class AiPoolsTab : public QWidget {
    Q_OBJECT
public:
    explicit AiPoolsTab(QWidget* parent = nullptr);
    bool loading() const { return loading_; }
    const QJsonObject& org() const { return org_; }
    QString storeType() const;
    // The try-on, bouquet and threshold fields.
    QLineEdit* numberField(int index) const { return fields_.value(index); }
    void setSwitch(const QString& key, bool on);
    QCoro::Task<> load();
    QCoro::Task<> save();

private:
    void redraw();
    QJsonObject org_;
    QList<QLineEdit*> fields_;
    bool loading_ = true;
    bool saving_ = false;
    std::optional<QString> error_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<QVBoxLayout> saveBox_;
};

}  // namespace settings
