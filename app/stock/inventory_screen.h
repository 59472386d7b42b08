#pragma once

// The page of the "inventory" section: the desktop stock view on windows at
// least 1000 wide, else the three phone tabs (stock, movements, transfer).

#include <QWidget>

class QStackedWidget;

namespace kit {
class SegmentTabs;
}

namespace stock {

class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget* parent = nullptr);

    bool isDesktop() const { return desktop_ == 1; }
    // The phone tabs (null on the desktop).
    kit::SegmentTabs* tabBar() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }
    QWidget* content() const { return content_; }
    void showTab(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose();

    int desktop_ = -1;  // not chosen yet
    QWidget* content_ = nullptr;
    kit::SegmentTabs* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
};

}  // namespace stock
