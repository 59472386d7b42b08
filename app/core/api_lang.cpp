/*
 * Maps the interface language to an answer language: "de" gives "en".
 */
#include "api_lang.h"

namespace core {

QString apiLang(const QString& lang)
{
    if (lang == QLatin1String("ru") || lang == QLatin1String("uz") || lang == QLatin1String("en")) return lang;
    return QStringLiteral("en");
}

}  // namespace core
