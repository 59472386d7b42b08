#pragma once

#include <QJsonObject>
#include <QString>

namespace sales {

// The idempotency key of one user intent: a write and its body. The same
// intent (after an error answer the server may have applied behind it, a
// proxy's 502, "in progress") carries the same key, so it is not applied
// twice; a changed body is another intent and gets a fresh key, so a
// corrected write is not answered with the first one's answer. After a
// write went through, the next intent is a new one.
class IntentKey {
public:
    QString keyFor(const QJsonObject& intent);
    // The write went through: the next intent is a new one.
    void settle();

private:
    QJsonObject intent_;
    QString key_;
};

}  // namespace sales
