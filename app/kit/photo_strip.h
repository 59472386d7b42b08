#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include <QCoro/QCoroTask>

class QHBoxLayout;
class QScrollArea;

namespace kit {

// The horizontal strip of photo tiles of the editors: the stored photos, the
// picked ones not uploaded yet, then the add tiles. The strip keeps no data:
// its owner holds the lists, uploads the picked bytes and hands the strip
// new options when they change.
class PhotoStrip : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QStringList urls;             // stored photos, in order
        QList<QByteArray> pending;    // picked, not uploaded yet
        int max = 5;                  // how many photos the owner accepts
        bool thumb = false;           // show stored photos by their thumbnails
        bool removable = true;        // stored photos may be removed
        int size = 84;                // tile side and strip height
        bool addSlots = false;        // "slots": one labelled add tile per free place, remove buttons
        std::function<void(QByteArray bytes, QString fileName)> onAdd;
        std::function<void(int index)> onRemove;          // a stored photo, after confirmation
        std::function<void(int index)> onRemovePending;   // optional: a picked photo, after confirmation
        std::function<void(int index)> onMenu;            // optional: replaces removal by tap
    };

    explicit PhotoStrip(Options options, QWidget* parent = nullptr);

    const Options& options() const { return options_; }
    // Shows new lists or settings.
    void setOptions(Options options);

    // How many add tiles follow `photos` stored and picked photos.
    static int addTileCount(int photos, int max, bool removable, bool addSlots);

    // The tiles in order (stored, picked, add), for tests. Each has the
    // object name "photoTile", "pendingTile" or "addTile"; a remove button
    // is a child named "removeButton".
    QList<QWidget*> tiles() const { return tiles_; }

    // What a tap on a tile does.
    void tapStored(int index);
    void tapPending(int index);
    void tapAdd();

    // The file name of a picked photo as it is handed to onAdd.
    static QString uploadName(const QString& pickedName);

private:
    void rebuild();
    QCoro::Task<> removeStored(int index);
    QCoro::Task<> removePending(int index);
    QCoro::Task<> removeAfterConfirm(std::function<void(int)> Options::*callback,
                                     std::function<int(const Options&)> placeNow);
    QCoro::Task<> pick();
    QWidget* withRemoveButton(QWidget* tile, std::function<void()> onRemove);

    Options options_;
    QScrollArea* scroll_;
    QWidget* row_ = nullptr;
    QList<QWidget*> tiles_;
};

// Asks "photo_delete_q" with "cancel" and "delete"; true for "delete".
QCoro::Task<bool> confirmPhotoDelete(QWidget* context);

}  // namespace kit
