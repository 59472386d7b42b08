#pragma once

#include <QString>

namespace core {

// A new version-4 UUID from the system's secure random source: 36 lower-case
// characters in groups of 8-4-4-4-12. Client ids, idempotency keys and
// temporary local ids all come from here.
QString newClientId();

}  // namespace core
