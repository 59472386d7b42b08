/*
 * Keeps the interface language code in one process-wide string; an empty code sets "ru".
 */
#include "core/ui_language.h"

namespace core {

namespace {
QString& current()
{
    static QString lang = QStringLiteral("ru");
    return lang;
}
}  // namespace

QString uiLanguage() { return current(); }

void setUiLanguage(const QString& code) { current() = code.isEmpty() ? QStringLiteral("ru") : code; }

}  // namespace core
