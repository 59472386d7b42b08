#pragma once

// The bouquet listing editor's state and actions, free of widgets: the
// storefront recipe of a bouquet (names and descriptions in three languages,
// the stems, the price with its discount, badge, visibility and photos).

#include "core/item.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace bouquets {

// The ids of the composite products (ready bouquets) in the stored catalog
// document; a recipe never contains one. Empty when the document is missing
// or holds no product list.
QCoro::Task<QSet<QString>> compositeProductIds();

// One stem of the recipe being edited.
struct ListingLine {
    QString variantId;
    std::optional<QString> productId;
    std::optional<QString> variantName;
    std::optional<QString> imageUrl;
    QString name;
    std::optional<double> price;  // one stem
    double stock = 0;
    bool isService = false;
    int quantity = 0;

    static ListingLine fromRecipe(const QJsonObject& line);
    QString title() const;
    bool isShort() const { return !isService && quantity > stock; }
};

// What an action asks the screen to do afterwards.
struct ListingOutcome {
    struct Toast {
        QString text;
        bool error = false;
    };
    QList<Toast> toasts;
    bool close = false;  // close the editor with true
};

class ListingEditor : public QObject {
    Q_OBJECT

public:
    static const QStringList& languages();  // "ru", "uz", "en"

    explicit ListingEditor(std::optional<QString> id, QObject* parent = nullptr);

    std::optional<QString> id;
    QHash<QString, QString> names;         // language -> text as typed
    QHash<QString, QString> descriptions;  // language -> text as typed
    QString priceText;
    QString discountText;
    bool priceEdited = false;
    bool percent = false;
    bool discountOn = false;
    bool active = true;
    bool onSite = false;
    bool loading = false;
    bool busy = false;
    bool uploading = false;
    std::optional<QString> badge;
    QString nameLang;
    QString descLang;
    QList<ListingLine> lines;
    QStringList images;
    QList<QPair<QByteArray, QString>> pending;
    QSet<QString> composites;
    std::optional<QString> error;
    bool wide = false;  // the wide layout was drawn last

    // The organisation's "language", else "defaultLanguage", when it is one
    // of "ru", "uz", "en"; else "ru".
    static QString mainLang();
    // The main language, then the other two in the order "ru", "uz", "en".
    static QStringList langOrder();
    // The signed-in user is a cashier: no cost or margin.
    static bool cashier();

    // Fills the form from a listing record.
    void apply(const QJsonObject& record);

    // Prices, in whole units.
    double cost() const;
    double listPrice() const;
    // The discount as typed: a percent (a decimal number, "12.5" is 12.5 %)
    // or an amount; 0 when empty or unreadable.
    double discountValue() const;
    double finalPrice() const;
    std::optional<double> comparePrice() const;
    double margin() const { return finalPrice() - cost(); }
    qint64 marginPercent() const;
    std::optional<qint64> discountPercent() const;
    // A name in some language and at least one stem.
    bool canSave() const;
    // Why the price cannot be saved as it stands (a percent outside 0..100,
    // a final price of 0), as a translated text; none when it can.
    std::optional<QString> priceProblem() const;

    // Form edits.
    // The typed price: marks it edited and gives the text the field should
    // show (digits grouped, empty for 0).
    QString typePrice(const QString& text);
    void setPercent(bool on);
    void setQty(int index, int quantity);
    void removeLine(int index);
    // Adds a picked stem (or one more of a stem already in the recipe).
    void addItem(const core::Item& item);
    // The variant id -> quantity of the lines (the stem picker's marks).
    QHash<QString, int> inRecipe() const;
    // The title of the wide page: the main language's name, else the first
    // name, else "fl_new_listing".
    QString displayTitle() const;

    // The body of a save; `isActive` only when updating.
    QJsonObject saveBody() const;

    // Server actions.
    QCoro::Task<> loadComposites();
    QCoro::Task<> load();
    QCoro::Task<ListingOutcome> save();
    QCoro::Task<ListingOutcome> remove();
    QCoro::Task<ListingOutcome> addPhoto(QByteArray bytes, QString fileName);
    // A saved photo is named by its address. The server deletes by
    // position, so deletes go one at a time, each taking the photo's
    // position in the list the previous one left (gone: nothing is sent).
    QCoro::Task<ListingOutcome> removePhoto(QString address);
    void removePending(int index);
    // The screen closes: photo deletes under way or waiting are still sent.
    // With any, the editor leaves its parent and deletes itself after the
    // last; without, it goes with its parent as before.
    void keepForPhotoDeletes();

Q_SIGNALS:
    void changed();
    void photoDeleteEnded();

private:
    void followLines();
    QString path() const;

    // A photo delete (sent or waiting for its turn) ended; a kept editor
    // goes after the last.
    void endPhotoDelete();

    bool deletingPhoto_ = false;
    int photoDeletes_ = 0;  // photo deletes sent or waiting
    bool kept_ = false;
};

}  // namespace bouquets
