#pragma once

#include "bouquets/listing_editor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace kit {
class KitButton;
class PhotoStrip;
}

namespace bouquets {

// The editor of one storefront bouquet listing: a narrow page, or from a
// window 1000 wide (once loaded) a wide page with a live storefront
// preview. Closes with true after a save or a delete.
class BouquetListingScreen : public QWidget {
    Q_OBJECT

public:
    explicit BouquetListingScreen(std::optional<QString> listingId, QWidget* parent = nullptr);
    ~BouquetListingScreen() override;

    ListingEditor* editor() const { return editor_; }
    bool isWidePage() const { return widePage_; }

    // How the page closes: with true after a save or a delete, without a
    // value otherwise. Tests replace it; by default the page's route closes.
    std::function<void(std::optional<bool>)> close;

    // The buttons' actions, for tests.
    void save();
    void remove();
    void addStem();
    void addPhoto(const QByteArray& bytes, const QString& fileName);
    void removePhoto(const QString& address);
    // The text fields of a language ("name-ru", "desc-uz", ...), the price
    // and the discount field.
    QLineEdit* nameField(const QString& lang) const;
    QPlainTextEdit* descriptionField(const QString& lang) const;
    QLineEdit* priceField() const { return price_; }
    QLineEdit* discountField() const { return discount_; }
    void selectLanguage(const QString& lang);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void refreshLive();
    void runOutcome(QCoro::Task<ListingOutcome> task);
    void openProduct(const ListingLine& line, bool full);
    QWidget* live(std::function<QWidget*()> build);
    QWidget* buildNarrow();
    QWidget* buildWide();
    QWidget* narrowBar();
    QWidget* langChips(bool descriptions);
    QWidget* recipeRow(int index);
    QWidget* recipeTable();
    QWidget* photoStrip(int size, bool addSlots);
    QWidget* summary(bool narrow);
    QWidget* preview();
    QWidget* discountSelector(const QString& amountLabel);
    QWidget* badgeDropdown(bool pills);
    QWidget* detach(QWidget* field);

    ListingEditor* editor_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    bool widePage_ = false;
    bool built_ = false;
    // The fields live as long as the screen; each drawing places them.
    QHash<QString, QLineEdit*> nameFields_;
    QHash<QString, QPlainTextEdit*> descFields_;
    QLineEdit* price_;
    QLineEdit* discount_;
    // The photos too: a delete waiting for its confirmation is still
    // confirmed on the strip when an earlier delete lands meanwhile.
    QPointer<kit::PhotoStrip> photos_;
    struct Live {
        QPointer<QWidget> holder;
        std::function<QWidget*()> build;
    };
    QList<Live> live_;
    QPointer<QWidget> saveButton_;
};

}  // namespace bouquets
