#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QTemporaryDir;
class QVBoxLayout;

namespace settings {

// Spreadsheet exports of the shop's products, customers and sales, and the
// use of its file storage.
class DataTab : public QWidget {
    Q_OBJECT
public:
    explicit DataTab(QWidget* parent = nullptr);
    ~DataTab() override;
    std::optional<QJsonObject> storage() const { return storage_; }
    std::optional<QString> exporting() const { return exporting_; }
    QCoro::Task<> exportKind(QString kind);
    // Where the last export was written (empty before one); it stays there
    // until the next export or until the tab goes, so a share that reads it
    // later still finds it.
    QString lastFile() const { return lastFile_; }

private:
    QCoro::Task<> load();
    void redraw();
    std::optional<QJsonObject> storage_;
    std::optional<QString> exporting_;
    QString lastFile_;
    std::unique_ptr<QTemporaryDir> exportFolder_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
};

}  // namespace settings
