#include "till/till_screen.h"

#include "core/translations.h"
#include "core/session.h"
#include "core/till_data.h"
#include "till/till_dialogs.h"

#include <QPointer>

namespace till {

QCoro::Task<> TillScreen::pay(std::optional<QString> prefer)
{
    Q_UNUSED(prefer);
    Q_EMIT payDone();
    co_return;
}

QCoro::Task<> TillScreen::pickBouquet() { co_return; }

}  // namespace till
