/*
 * Implements the client's error, which keeps status, message and decoded body together and sorts
 * out refusals.
 */
#include "api_exception.h"

#include <QJsonObject>

namespace core {

ApiException::ApiException(int status, QString message)
    : ApiException(status, std::move(message), QJsonValue(QJsonValue::Undefined), BodyKind::None)
{
}

ApiException::ApiException(int status, QString message, QJsonValue body, BodyKind kind)
    : status_(status), message_(std::move(message)), body_(std::move(body)), kind_(kind)
{
    // Keeps body() in line with hasBody(), whatever value was passed.
    if (kind_ == BodyKind::None) body_ = QJsonValue(QJsonValue::Undefined);
    // what() returns a pointer into this text, so it has to live in the object.
    what_ = message_.toUtf8();
}

bool ApiException::inProgress() const
{
    return status_ == 409 && kind_ == BodyKind::Json && body_.isObject()
        && body_.toObject().value(QLatin1String("code")).toString() == QLatin1String("IDEMPOTENCY_IN_PROGRESS");
}

bool ApiException::rejected() const
{
    return status_ >= 400 && status_ <= 499 && status_ != 408 && status_ != 429 && !inProgress();
}

}  // namespace core
