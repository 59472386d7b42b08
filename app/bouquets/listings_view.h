#pragma once

// The phone list of the storefront's bouquet listings: a searchable grid of
// cards that opens the listing editor.

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QGridLayout;
class QLineEdit;
class QVBoxLayout;

namespace bouquets {

// The listings a search shows: all for an empty (trimmed) query, else those
// whose name or a recipe line's product name holds it, in their order.
QList<QJsonObject> filterListings(const QList<QJsonObject>& listings, const QString& query);

class BouquetListingsView : public QWidget {
    Q_OBJECT

public:
    explicit BouquetListingsView(QWidget* parent = nullptr);

    const QList<QJsonObject>& listings() const { return listings_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    QLineEdit* search() const { return search_; }

    QCoro::Task<> load();
    // Opens the editor of a listing (none: a new one); syncs the store and
    // reloads when it closes with true.
    void open(std::optional<QString> id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    QWidget* card(const QJsonObject& listing, int width);

    QList<QJsonObject> listings_;
    QString query_;
    bool loading_ = true;
    std::optional<QString> error_;
    QVBoxLayout* root_;
    QLineEdit* search_ = nullptr;
    QPointer<QWidget> body_;
    int builtWidth_ = -1;
};

}  // namespace bouquets
