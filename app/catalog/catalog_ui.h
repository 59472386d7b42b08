#pragma once

// Small pieces shared by the catalog's screens (not for other features).

#include "catalog/product_editor.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QPlainTextEdit;
class QVBoxLayout;

namespace catalog::ui {

// Lucide glyphs used by the catalog.
namespace glyph {
inline constexpr char32_t plus = 0xE13D;
inline constexpr char32_t trash = 0xE18E;
inline constexpr char32_t folder = 0xE0D7;
inline constexpr char32_t eyeOff = 0xE0BB;
inline constexpr char32_t folded = 0xE06F;
inline constexpr char32_t unfolded = 0xE06D;
inline constexpr char32_t courier = 0xE1D2;
inline constexpr char32_t link = 0xE102;
inline constexpr char32_t sparkles = 0xE412;
inline constexpr char32_t barcode = 0xE535;
inline constexpr char32_t info = 0xE0F9;
inline constexpr char32_t close = 0xE1B2;
inline constexpr char32_t more = 0xE0B7;
}  // namespace glyph

// Shows a notice of the models as a toast.
void show(QWidget* view, const Notice& notice);
void showError(QWidget* view, const QString& text);

// The name dialog of quick add: the trimmed name, or none.
QCoro::Task<std::optional<QString>> askName(QWidget* context, QString titleKey);

// Fields with a caption above them.
QLineEdit* lineEdit(const QString& text, const QString& placeholder = {});
QWidget* captioned(const QString& caption, QWidget* field, const std::optional<QString>& hint = std::nullopt);
QLabel* heading(const QString& text, bool bold = true);
QLabel* muted(const QString& text);
QLabel* plain(const QString& text);
// A drop-down of (id, name) entries; `withNone` adds "-" first. Shows the
// id only when an entry has it.
QComboBox* idCombo(const QList<QJsonObject>& records, const std::optional<QString>& selected, bool withNone,
                   std::function<void(std::optional<QString>)> onChosen);
// A money field: regroups its digits as they are typed.
QLineEdit* moneyField(const QString& text, std::function<void(const QString&)> onText);
// A round floating add button placed at the bottom end corner of its parent.
QWidget* floatingAddButton(QWidget* parent, std::function<void()> onTap);
// A row of two widgets side by side with shares.
QWidget* sideBySide(QWidget* a, int aShare, QWidget* b, int bShare, int gap = 12);

// Thumbnails for painted lists: loaded once per address while kept, shared
// by every view; `loaded` tells the views to repaint. The pictures kept are
// bounded (kKeptKiB of decoded pixels): the least recently shown go first
// and are loaded again when shown again.
class ThumbCache : public QObject {
    Q_OBJECT

public:
    static constexpr int kKeptKiB = 64 * 1024;

    static ThumbCache& instance();
    // The picture of an address, or none while it loads or when it failed.
    std::optional<QPixmap> get(const QString& url);

Q_SIGNALS:
    void loaded();

private:
    ThumbCache();
    QCoro::Task<> take(QNetworkReply* reply, QString url);

    QCache<QString, QPixmap> pixmaps_;
    // Addresses asked for and not kept: loading, or failed (not asked again
    // until the set is emptied, once it grows long).
    QSet<QString> asked_;
};

// Paints a product's thumbnail (or its letter tile) into the box.
void paintThumb(class QPainter& p, const QRectF& box, const QString& imageUrl, const QString& name, qreal radius);

}  // namespace catalog::ui
