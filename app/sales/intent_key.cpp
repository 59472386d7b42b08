/*
 * Reuses one key while the intent compares equal; settle() empties the key, which forces a new one
 * even for an identical intent.
 */
#include "sales/intent_key.h"

#include "core/client_id.h"

namespace sales {

QString IntentKey::keyFor(const QJsonObject& intent)
{
    if (key_.isEmpty() || intent != intent_) {
        intent_ = intent;
        key_ = core::newClientId();
    }
    return key_;
}

void IntentKey::settle()
{
    intent_ = QJsonObject();
    key_.clear();
}

}  // namespace sales
