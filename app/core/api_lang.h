#pragma once

#include <QString>

namespace core {

// The language the server is asked to answer in: "ru", "uz" and "en" as
// they are, "en" for every other interface language.
QString apiLang(const QString& lang);

}  // namespace core
