/*
 * Holds three replaceable widget factories, each in a function-local static that is made on first
 * use, so a setter may run during another file's static initialisation. A setter overwrites
 * whatever was stored, and later calls use the new factory. With an empty factory the AI page
 * falls back to the shell's "reports" tab screen, while the form and the card come back null.
 */
#include "analytics/analytics_hooks.h"

namespace analytics {

namespace {

AiPageFactory& aiFactory()
{
    static AiPageFactory factory;
    return factory;
}

InsightCardFactory& cardFactory()
{
    static InsightCardFactory factory;
    return factory;
}

PurchaseFormFactory& purchaseFactory()
{
    static PurchaseFormFactory factory;
    return factory;
}

}  // namespace

void setPurchaseFormFactory(PurchaseFormFactory factory) { purchaseFactory() = std::move(factory); }

QWidget* purchaseForm(const QList<QPair<QString, double>>& lines)
{
    // Calling an empty std::function throws, hence the test first.
    if (const PurchaseFormFactory& factory = purchaseFactory()) return factory(lines);
    return nullptr;
}

void setAiPageFactory(AiPageFactory factory) { aiFactory() = std::move(factory); }

QWidget* aiPage(const shell::FeatureContext& context)
{
    if (const AiPageFactory& factory = aiFactory()) return factory(context);
    return shell::features::tabScreen(QStringLiteral("reports"), context);
}

void setInsightCardFactory(InsightCardFactory factory) { cardFactory() = std::move(factory); }

bool hasInsightCard() { return bool(cardFactory()); }

QWidget* insightCard(const QJsonArray& reports, std::function<void()> openAiTab)
{
    if (const InsightCardFactory& factory = cardFactory()) return factory(reports, std::move(openAiTab));
    return nullptr;
}

}  // namespace analytics
