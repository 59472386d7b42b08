#pragma once

#include "catalog/product_editor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace catalog {

// The product editor page: a phone form under an app bar, or from a width of
// 1000 (once loaded) a desktop form with a breadcrumb, three tabs and a
// bottom bar. Closes with true after a save or a delete.
class ProductEditScreen : public QWidget {
    Q_OBJECT

public:
    explicit ProductEditScreen(std::optional<QString> productId, QWidget* parent = nullptr);
    ~ProductEditScreen() override;

    ProductEditor* editor() const { return editor_; }
    bool isDesktopForm() const { return desktopForm_; }
    int pcTab() const { return pcTab_; }
    void setPcTab(int tab);

    // How the page closes: with true after a save or delete, without a value
    // otherwise. Tests replace it; by default the page's route is popped.
    std::function<void(std::optional<bool>)> close;

    // The actions of the buttons, for tests.
    void save();
    void remove();
    void newBrand();
    void newCategory();
    void aiDescription();
    void photoMenu(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    QWidget* buildPhone();
    QWidget* buildDesktop();
    QWidget* phoneBar();
    QWidget* photoStrip();
    QWidget* descriptionField(int minLines, int maxLines);
    QWidget* comboWithAdd(const QString& which);
    QWidget* variantCard(int index);
    QWidget* visibilityCard();
    QWidget* usageCard();
    QWidget* movementsCard();
    QWidget* stockTable();
    QWidget* variantsSummary();
    QWidget* customFields(bool withHeading);
    QWidget* switchRow(const QString& key, bool value, std::function<void(bool)> onChanged);
    void makeReadOnly(QWidget* root);
    void run(QCoro::Task<std::optional<Notice>> task);

    ProductEditor* editor_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    bool desktopForm_ = false;
    int pcTab_ = 0;
    int scrollValue_ = 0;
    QPointer<QScrollArea> scroll_;
};

// How the usage card opens a bouquet listing's editor (the bouquets
// feature sets it); while none is set its rows open nothing.
using ListingOpener = std::function<void(QWidget* context, const QString& listingId)>;
void setListingOpener(ListingOpener opener);

}  // namespace catalog
