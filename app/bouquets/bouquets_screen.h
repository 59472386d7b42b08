#pragma once

// The bouquets tab: on a phone-sized window four chips (the storefront
// listings and the ready bouquets available, sold and written off); from a
// width of 1000 the desktop view with its three tabs, cards or tables and
// pages.

#include "bouquets/listings_view.h"
#include "kit/load_generation.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace kit {
class ToolbarSearch;
}

namespace bouquets {



// Whether a record passes the desktop search: its name, or a part's name
// ("name" of components on the ready tab, "productName" of recipe lines).
bool bouquetMatches(const QJsonObject& record, const QString& query, bool ready);

class BouquetsPcView : public QWidget {
    Q_OBJECT

public:
    explicit BouquetsPcView(QWidget* parent = nullptr);

    int tab() const { return tab_; }
    QString status() const { return status_; }
    bool grid() const { return grid_; }
    int page() const { return page_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const QList<QJsonObject>& ready() const { return ready_; }
    const QList<QJsonObject>& listings() const { return listings_; }
    // The rows of the selected tab that pass the search.
    QList<QJsonObject> rows() const;

    void setTab(int tab);
    void setStatus(const QString& status);
    void setGrid(bool grid);
    void setPage(int page);
    void setSearch(const QString& text);
    QCoro::Task<> load();
    void create();
    void openListing(std::optional<QString> id);
    void openReady(const QJsonObject& record);
    void publish(const QString& listingId, bool value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    // The rows' part alone (a search, a page, a load): the toolbar and the
    // tabs stay.
    void redrawContent();
    QWidget* content();
    QWidget* table(const QList<QJsonObject>& records);

    int tab_ = 0;
    QString status_ = QStringLiteral("available");
    QString search_;
    bool grid_ = true;
    int page_ = 0;
    bool loading_ = true;
    std::optional<QString> error_;
    QList<QJsonObject> ready_;
    QList<QJsonObject> listings_;
    kit::LoadGeneration readyLoads_;
    kit::LoadGeneration listingLoads_;
    QVBoxLayout* root_;
    kit::ToolbarSearch* searchField_ = nullptr;
    QPointer<QWidget> body_;
    QVBoxLayout* contentBox_ = nullptr;  // in body_
    QPointer<QWidget> content_;
    int builtWidth_ = -1;
};

class BouquetsScreen : public QWidget {
    Q_OBJECT

public:
    explicit BouquetsScreen(QWidget* parent = nullptr);

    QString status() const { return status_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const QList<QJsonObject>& readyBouquets() const { return ready_; }
    BouquetsPcView* pcView() const { return pc_; }
    BouquetListingsView* listingsView() const { return listings_; }
    bool isDesktop() const { return desktop_; }

    void select(const QString& status);
    QCoro::Task<> load();
    void create();
    void open(const QJsonObject& record);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    QWidget* phoneBody();

    QString status_ = QStringLiteral("listings");
    QList<QJsonObject> ready_;
    bool loading_ = true;
    std::optional<QString> error_;
    kit::LoadGeneration loads_;
    bool desktop_ = false;
    bool built_ = false;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<BouquetsPcView> pc_;
    QPointer<BouquetListingsView> listings_;
    QPointer<QWidget> fab_;
};

}  // namespace bouquets
