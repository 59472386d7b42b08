#pragma once

// The collapsible composition of a sold or ordered bouquet line: the lines
// stored with the line, or, on the first expansion, those of its listing
// (or its ready bouquet) from the server.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace bouquets {

// The name a composition line shows: "name" (else "productName") and ", "
// with a non-empty "variantName".
QString compositionLineName(const QJsonObject& line);

class RecipeInline : public QWidget {
    Q_OBJECT

public:
    RecipeInline(std::optional<QString> compositeId, std::optional<QString> listingId, QJsonArray snapshot,
                 QWidget* parent = nullptr);

    bool expanded() const { return expanded_; }
    bool failed() const { return failed_; }
    // The lines shown: the snapshot's, else the fetched ones (none yet).
    std::optional<QList<QJsonObject>> lines() const;
    // What a tap on the header does.
    void toggle();
    // The header's text.
    QString headerText() const;

private:
    QCoro::Task<> fetch();
    void redraw();
    void openProduct(const QString& productId);

    std::optional<QString> compositeId_;
    std::optional<QString> listingId_;
    std::optional<QList<QJsonObject>> snapshot_;
    std::optional<QList<QJsonObject>> fetched_;
    bool expanded_ = false;
    bool failed_ = false;
    QVBoxLayout* root_;
};

}  // namespace bouquets
