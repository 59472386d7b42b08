#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {

class SecretBoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps a short secret (the bearer token) unreadable at rest for anyone but
// the current user.
//
// On Windows the system's per-user data protection seals it. Elsewhere it is
// sealed with authenticated encryption under a random per-user key kept in
// "secret.key" in the application support folder, readable by the user alone
// (mode 0600); the key is made on first use.
//
// A sealed secret is a text with a short prefix naming the method, followed
// by Base64; any other text is not sealed.
class SecretBox {
public:
    // The sealed form of plain. Throws SecretBoxError when it cannot be
    // sealed (no application support folder, no key can be made).
    static QString seal(const QString& plain);

    // The secret inside a sealed text; none when it cannot be opened (another
    // user's or machine's key, a lost key, damaged text).
    static std::optional<QString> open(const QString& sealed);

    // Whether text is in sealed form (whatever its prefix's method).
    static bool isSealed(const QString& text);
};

}  // namespace platform
