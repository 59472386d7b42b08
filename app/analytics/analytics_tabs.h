#pragma once

#include "analytics/an_tab.h"
#include "analytics/analytics_values.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QTimer>

#include <array>

#include <functional>
#include <optional>

class QLineEdit;

namespace analytics {

// The image of a product: the first catalog item of it that has one.
QString imageOf(const QString& productId);
// The pictures of the products, by product.
QHash<QString, QString> imagesOf(QSet<QString> productIds);

// Whole days from today to the next (month, day), a day past the month's
// end rolling over; today counts 0.
int daysUntil(int month, int day, const QDate& today = QDate::currentDate());
// The holiday a dialog's fields make, or none while they are not valid.
std::optional<QJsonObject> holidayOf(const QString& name, const QString& day, const QString& month, const QString& note);

// A GET of the API as a tab's request.
AnTab::Request apiGet(const QString& key, const QString& path, const QVariantMap& query = {});

// The whole shop over a chosen period.
class OverviewTab : public AnTab {
    Q_OBJECT
public:
    OverviewTab();
    QString period() const { return period_; }
    std::optional<DateRange> customRange() const { return custom_; }
    Span span() const;
    void choosePeriod(const QString& period);
    void shift(int direction);
    void setCustomRange(const DateRange& range);
    QWidget* pcPeriod() override;
    // The range the custom picker opens with (held inside its bounds).
    std::optional<DateRange> pickerInitial() const;
    // Tests: answers the custom picker instead of a dialog.
    std::function<std::optional<DateRange>(std::optional<DateRange>)> pickRange;
    // Tests: answers the holiday dialog instead of showing it.
    std::function<std::optional<QJsonObject>()> askHoliday;

    // The shop calendar: adds a holiday of the shop's own, removes one.
    QCoro::Task<> addHoliday();
    QCoro::Task<> deleteHoliday(QString id);
    // The holidays shown now, soonest first.
    QList<QJsonObject> holidayList() const;

protected:
    QList<Request> requests() override;
    QList<QWidget*> header() override;
    QList<QWidget*> body() override;
    bool reloadsOnDesktop() const override { return true; }

private:
    void pickCustom();
    static QCoro::Task<> pickCustomRange(QPointer<OverviewTab> self, std::optional<DateRange> initial);
    QString periodLabel() const;
    QList<QWidget*> pcTop();
    QWidget* kpis();
    QWidget* revenue();
    QWidget* revenuePc();
    QWidget* categoriesPc();
    QWidget* bestsellers();
    QWidget* topProducts();
    QWidget* topByQty();
    QWidget* categories();
    QWidget* payments();
    QWidget* hourly();
    QWidget* funnel();
    QWidget* channels();
    QWidget* basket();
    QWidget* geo();
    QWidget* rfm();
    QWidget* abc();
    QWidget* concentration();
    QWidget* inquiries();
    QWidget* deadStock();
    QWidget* storeInsights();
    QWidget* holidays();

    QList<QJsonObject> addedHolidays_;  // written while the server was out of reach
    QStringList hiddenHolidays_;        // deleted while the server was out of reach
    int holidaysVersion_ = -1;
    QString period_ = QStringLiteral("30d");
    std::optional<DateRange> custom_;
};

class ProductsTab : public AnTab {
    Q_OBJECT
public:
    ProductsTab();
    int days() const { return days_; }
    void setDays(int days);
    void setLocation(const QString& id);
    QWidget* pcPeriod() override;

protected:
    QList<Request> requests() override;
    QList<QWidget*> header() override;
    QList<QWidget*> body() override;

private:
    QList<QWidget*> pcTop();
    int days_ = 90;
    QString location_;
};

class PlanningTab : public AnTab {
    Q_OBJECT
public:
    PlanningTab();
    ~PlanningTab() override;
    int lookback() const { return lookback_; }
    void setLookback(int days);
    void setLocation(const QString& id);
    QLineEdit* leadField();
    QLineEdit* safetyField();
    // The query of the plan request as it would be sent now.
    QVariantMap planQuery() const;
    // Desktop list state.
    void setSearch(const QString& text);
    void setFilter(const QString& filter);
    QString selectedVariant() const { return selected_; }
    void select(const QString& variantId);
    std::array<double, 14> daySales() const { return daySales_; }
    int movementLoads() const { return movementLoads_; }
    // The picture of a plan line's card: its variant's, else its product's
    // (read again after each catalog sync).
    QString imageOfLine(const QJsonObject& line);
    // Opens the purchase form with one line; tests replace it.
    std::function<void(const QString& variantId, double qty)> openPurchase;

protected:
    QList<Request> requests() override;
    QList<QWidget*> header() override;
    QList<QWidget*> body() override;

private:
    QWidget* inputRow();
    QList<QWidget*> phoneBody();
    QWidget* pcBody();
    QWidget* detailCard(const QJsonObject& item, double lead);
    // The line chosen when none is: the most urgent one with a variant.
    QString defaultVariant();
    QCoro::Task<> loadSales(QString variantId);
    void editLater();
    // The plan's lines read once per answer (a big shop has one per
    // variant), and the listed ones once per search and filter.
    void readPlan();
    const QList<QJsonObject>& listed();
    const QJsonObject* lineOf(const QString& variantId);
    // The desktop's detail card and the list's marks follow the selection
    // without building the page again.
    void refreshDetail();

    int lookback_ = 30;
    QString location_;
    bool onlyBelow_ = false;
    QPointer<QLineEdit> lead_;
    QPointer<QLineEdit> safety_;
    // What the user typed: kept here, so that a field rebuilt after a failed
    // load shows it and the next request sends it.
    QString leadText_;
    QString safetyText_ = QStringLiteral("3");
    QPointer<QLineEdit> searchField_;
    QTimer debounce_;
    QString search_;
    QString filter_ = QStringLiteral("all");
    QString selected_;
    std::array<double, 14> daySales_{};
    bool salesLoading_ = false;
    int movementLoads_ = 0;
    int planVersion_ = -1;
    QList<QJsonObject> items_;
    QList<QJsonObject> attention_;
    // The last line looked for by its variant (lineOf).
    int foundVersion_ = -1;
    QString foundId_;
    qsizetype found_ = -1;
    double planLead_ = 0;
    bool listedValid_ = false;
    QString listedSearch_;
    QString listedFilter_;
    QList<QJsonObject> listed_;
    std::optional<QHash<QString, QString>> images_;
    QDateTime imagesSyncedAt_;  // the catalog sync the pictures were read after
    bool buildingPage_ = false;
    QPointer<QWidget> detailSlot_;
    QPointer<QWidget> planRows_;
};

class ForecastTab : public AnTab {
    Q_OBJECT
public:
    ForecastTab();
    int months() const { return months_; }
    void setMonths(int months);
    int horizon() const { return horizon_; }
    void setHorizon(int days);
    void setLocation(const QString& id);

protected:
    QList<Request> requests() override;
    QList<QWidget*> header() override;
    QList<QWidget*> body() override;
    bool reloadsOnDesktop() const override { return true; }

private:
    QList<QWidget*> monthly();
    QList<QWidget*> dailyPc();
    int months_ = 3;
    int horizon_ = 14;
    QString location_;
};

class CustomersTab : public AnTab {
    Q_OBJECT
public:
    CustomersTab();
    int churnDays() const { return days_; }
    void setChurnDays(int days);

protected:
    QList<Request> requests() override;
    QList<QWidget*> body() override;
    bool reloadsOnDesktop() const override { return true; }

private:
    QList<QWidget*> pcTop();
    int days_ = 30;
    QPointer<QWidget> churnAnchor_;
};

class OperationsTab : public AnTab {
    Q_OBJECT
public:
    explicit OperationsTab(std::function<void(const QString&)> openTab = {});
    int days() const { return days_; }
    void setDays(int days);
    void setLocation(const QString& id);
    bool revenueMeasure() const { return revenue_; }
    void setRevenueMeasure(bool revenue);
    std::optional<QPair<int, int>> selectedCell() const { return cell_; }
    void selectCell(int dow, int hour);
    QString selectionText() const;
    QWidget* pcPeriod() override;

protected:
    QList<Request> requests() override;
    QList<QWidget*> header() override;
    QList<QWidget*> body() override;
    bool reloadsOnDesktop() const override { return true; }

private:
    QWidget* aovCard();
    QWidget* heatCard();
    QWidget* employeesCard();
    QList<QWidget*> opsPcLayout(QWidget* heat, QWidget* employees, QWidget* aov);
    std::function<void(const QString&)> openTab_;
    int days_ = 90;
    QString location_;
    bool revenue_ = false;
    std::optional<QPair<int, int>> cell_;
};

class FinanceTab : public AnTab {
    Q_OBJECT
public:
    FinanceTab();
    int days() const { return days_; }
    void setDays(int days);
    void setLocation(const QString& id);
    QWidget* pcPeriod() override;

protected:
    QList<Request> requests() override;
    QList<QWidget*> header() override;
    QList<QWidget*> body() override;
    bool reloadsOnDesktop() const override { return true; }

private:
    QWidget* monthTable(bool amberOpex);
    QList<QWidget*> financePc();
    int days_ = 180;
    QString location_;
};

}  // namespace analytics
