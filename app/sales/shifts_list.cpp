#include "sales/shifts_list.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/store.h"
#include "kit/toast.h"
#include "sales/shifts_model.h"

#include <QJsonArray>
#include <QPointer>

namespace sales {

namespace {

QList<QJsonObject> pageRows(const QJsonValue& answer)
{
    const QJsonValue list = answer.isObject() ? answer.toObject().value(QLatin1String("items")) : answer;
    QList<QJsonObject> rows;
    for (const QJsonValue& v : list.toArray())
        if (v.isObject()) rows << v.toObject();
    return rows;
}

}  // namespace

ShiftsList::ShiftsList(QObject* parent) : QObject(parent) {}

bool ShiftsList::wantsMore(double extentAfter) const
{
    return more_ && !loading() && std::max(0.0, extentAfter) < kLoadMoreWithin;
}

QCoro::Task<> ShiftsList::load(int page)
{
    QPointer<ShiftsList> self(this);
    if (page == 1) ++epoch_;
    const quint64 epoch = epoch_;
    ++running_;
    Q_EMIT changed();
    const core::ApiQuery query = core::shiftHistoryQuery(core::Session::instance().locationId(), page);
    try {
        const QJsonValue answer = co_await core::Api::instance().get(QStringLiteral("/shifts"), query);
        if (!self) co_return;
        if (epoch == epoch_) {
            const QList<QJsonObject> rows = pageRows(answer);
            if (page == 1) items_ = current_ ? withCurrentShift(rows, current_()) : rows;
            else items_ << rows;
            page_ = page;
            more_ = rows.size() >= core::kShiftHistoryPage;
            error_.reset();
        }
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        if (epoch == epoch_) error_ = kit::errorText(e);
    } catch (...) {
        if (self) {
            --running_;
            Q_EMIT changed();
        }
        throw;
    }
    --running_;
    Q_EMIT changed();
}

}  // namespace sales
