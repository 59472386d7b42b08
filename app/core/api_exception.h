#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <exception>

namespace core {

// The one error of the API client. `status` is the HTTP status, or 0 when no
// answer came from the server (time-out, refused or dropped connection, TLS
// failure, any other transport error).
class ApiException : public std::exception {
public:
    // What the body of the answer was.
    enum class BodyKind {
        None,  // empty answer, or no answer at all
        Json,  // valid JSON: body() holds the decoded value (object, list or scalar)
        Text,  // not JSON: body() holds the raw text as a JSON string
    };

    ApiException(int status, QString message);
    ApiException(int status, QString message, QJsonValue body, BodyKind kind);

    int status() const { return status_; }
    const QString& message() const { return message_; }
    // The decoded body; for BodyKind::Text the raw text as a string value,
    // for BodyKind::None an undefined value.
    const QJsonValue& body() const { return body_; }
    BodyKind bodyKind() const { return kind_; }
    bool hasBody() const { return kind_ != BodyKind::None; }

    // 409 whose JSON object body has "code" "IDEMPOTENCY_IN_PROGRESS": the
    // server still works on an earlier request with the same idempotency key.
    bool inProgress() const;
    // A permanent refusal: 4xx other than 408 and 429, and not in progress.
    bool rejected() const;

    const char* what() const noexcept override { return what_.constData(); }

private:
    int status_ = 0;
    QString message_;
    QJsonValue body_;
    BodyKind kind_ = BodyKind::None;
    QByteArray what_;
};

}  // namespace core
