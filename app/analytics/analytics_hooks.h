#pragma once

#include "shell/feature_registry.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>

// What other features put into the analytics screen: the page of the AI tab
// and the overview's AI insight card (reports), the purchase order form of
// stock planning (purchasing).
namespace analytics {

// The page of the eighth tab ("ai"); without a factory, the shell's
// "reports" tab screen stands there.
using AiPageFactory = std::function<QWidget*(const shell::FeatureContext& context)>;
void setAiPageFactory(AiPageFactory factory);
QWidget* aiPage(const shell::FeatureContext& context);

// The overview's AI insight card from the shop's report list; `openAiTab`
// switches the analytics screen to its AI tab. Without a factory, a card
// with the title and the no-report line.
using InsightCardFactory = std::function<QWidget*(const QJsonArray& reports, std::function<void()> openAiTab)>;
void setInsightCardFactory(InsightCardFactory factory);
bool hasInsightCard();
QWidget* insightCard(const QJsonArray& reports, std::function<void()> openAiTab);

// A new purchase order form with suggested lines (variant id, quantity), to
// push as a route; none without a factory ("create purchase" then does
// nothing).
using PurchaseFormFactory = std::function<QWidget*(const QList<QPair<QString, double>>& lines)>;
void setPurchaseFormFactory(PurchaseFormFactory factory);
QWidget* purchaseForm(const QList<QPair<QString, double>>& lines);

}  // namespace analytics
