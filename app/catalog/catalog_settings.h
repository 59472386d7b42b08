#pragma once

// The catalog's tabs of the settings screen: categories (with the category
// editor), brands and couriers. The settings feature hosts them.

#include "catalog/catalog_lists.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QVBoxLayout;

namespace catalog {

// Creates, edits and deletes one category: a page of its own, or a card
// beside the category tree (embedded) that reports through onDone.
class CategoryEditScreen : public QWidget {
    Q_OBJECT

public:
    CategoryEditScreen(std::optional<QJsonObject> category, QList<QJsonObject> categories, bool embedded,
                       std::function<void(bool deleted)> onDone = {}, QWidget* parent = nullptr);

    CategoryEditor* editor() const { return editor_; }
    // The page closes with true after a save or a delete (tests replace it).
    std::function<void(bool)> close;

    void save();
    void remove();

private:
    void redraw();
    QWidget* build();

    CategoryEditor* editor_;
    bool embedded_;
    std::function<void(bool)> onDone_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
};

// The category tree with product counts, search and folding; from a width
// of 900 the editor stands beside the tree and follows the selection.
class CategoriesTab : public QWidget {
    Q_OBJECT

public:
    explicit CategoriesTab(QWidget* parent = nullptr);

    RecordList* categories() const { return list_; }
    std::optional<QString> selectedId() const { return selectedId_; }
    QSet<QString> collapsed;
    int editorRevision() const { return revision_; }

    // The rows shown, in order (for tests).
    QList<TreeRow> shownRows() const;
    QLineEdit* searchField() const { return search_; }
    CategoryEditScreen* sideEditor() const { return side_; }
    QLabel* emptyLabel() const { return empty_; }
    bool isWide() const { return wide_; }

    void select(const QString& id);      // a row tap
    void addNew();                       // the add button
    void toggle(const QString& id);      // a fold toggle
    void load();

    // The narrow layout opens the editor as a page (tests replace it).
    std::function<void(std::optional<QJsonObject> category)> push;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    QWidget* treePanel();
    void refillRows();
    void editorDone(bool deleted);

    RecordList* list_;
    QString search_text_;
    std::optional<QString> selectedId_;
    int revision_ = 0;
    bool wide_ = false;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<QLineEdit> search_;
    QPointer<CategoryEditScreen> side_;
    QPointer<QLabel> empty_;
    QPointer<QWidget> tree_;
    QPointer<QWidget> refresh_;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QString layoutKey_;
};

// The shop's brands, edited through one small dialog.
class BrandsTab : public QWidget {
    Q_OBJECT

public:
    explicit BrandsTab(QWidget* parent = nullptr);
    RecordList* brands() const { return list_; }
    QListWidget* listView() const { return view_; }
    QLabel* emptyLabel() const { return empty_; }
    // Opens the dialog for a brand (none: a new one).
    void edit(std::optional<QJsonObject> brand);

private:
    void redraw();

    RecordList* list_;
    QListWidget* view_;
    QLabel* empty_;
    QWidget* refresh_ = nullptr;
};

// The delivery couriers with their PINs and personal links. The list (with
// the link tokens) is never cached and writes are never queued.
class CouriersTab : public QWidget {
    Q_OBJECT

public:
    explicit CouriersTab(QWidget* parent = nullptr);
    RecordList* couriers() const { return list_; }
    QListWidget* listView() const { return view_; }
    QLabel* emptyLabel() const { return empty_; }
    void edit(std::optional<QJsonObject> courier);

private:
    void redraw();

    RecordList* list_;
    QListWidget* view_;
    QLabel* empty_;
    QWidget* refresh_ = nullptr;
};

}  // namespace catalog
