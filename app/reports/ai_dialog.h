#pragma once

#include "reports/ai_insights.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace reports {

// The content of the AI insight dialog: asks the server once when it opens
// (and on each retry after an error), shows a waiting line, then the prose
// and the table of its kind, or the error with a retry.
class AiDialog : public QWidget {
    Q_OBJECT
public:
    AiDialog(AiInsight kind, QString locationId, QWidget* parent = nullptr);

    QCoro::Task<> load();
    void retry();

    const std::optional<QJsonObject>& data() const { return data_; }
    const std::optional<QString>& error() const { return error_; }
    // The request of a kind: path and query.
    static QString pathOf(AiInsight kind);

private:
    void rebuild();
    QWidget* body();

    AiInsight kind_;
    QString locationId_;
    std::optional<QJsonObject> data_;
    std::optional<QString> error_;
    QVBoxLayout* content_;
    QWidget* actions_;
    QWidget* shown_ = nullptr;
};

}  // namespace reports
