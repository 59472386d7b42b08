/*
 * Implements the platform's file selector with Qt's static file dialogs, which block the caller
 * until the user chooses or cancels.
 */
#include "kit/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace kit {

namespace {

class DialogFiles final : public platform::FileSelector {
public:
    QStringList openFiles(const QString& title, const QStringList& nameFilters, bool multiple) override
    {
        // Qt separates the filters of one dialog with two semicolons.
        const QString filter = nameFilters.join(QStringLiteral(";;"));
        if (multiple) return QFileDialog::getOpenFileNames(QApplication::activeWindow(), title, QString(), filter);
        const QString one = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
        // A cancelled dialog returns an empty string, which becomes an empty list, not a list
        // holding one empty path.
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    QString saveFile(const QString& title, const QString& suggestedName) override
    {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Cancelling returns an empty string here too.
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, QDir(dir).filePath(suggestedName));
    }
};

}  // namespace

std::shared_ptr<platform::FileSelector> fileDialogs() { return std::make_shared<DialogFiles>(); }

}  // namespace kit
