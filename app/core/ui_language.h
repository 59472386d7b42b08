#pragma once

#include <QString>

namespace core {

// The language the interface is shown in ("ru" until the session says
// otherwise). The session sets it; the translation lookup reads it.
QString uiLanguage();
void setUiLanguage(const QString& code);

}  // namespace core
