/*
 * Shows how much file storage the shop uses and exports its data as XLSX files. Two values drive
 * the drawing: storage_, empty until load() has an answer, and exporting_, which holds the kind
 * being exported. A change of either is followed by redraw(), which rebuilds the whole body from
 * them. exportKind() downloads the file, writes it into a temporary folder the tab owns and passes
 * its path to the platform's share; one export runs at a time.
 */
#include "settings/settings_data.h"

#include "settings/settings_rules.h"
#include "settings/settings_ui.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/json_util.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/facts.h"
#include "kit/layout.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "platform/platform_services.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace settings {


DataTab::DataTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dataTab"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    redraw();
    // The lambda captures nothing and takes the pointer as a parameter: parameters are copied into
    // the coroutine's frame, while captures would go with the lambda object at the end of this
    // statement.
    [](QPointer<DataTab> self) -> QCoro::Task<> {
        auto loading = self->load();
        co_await loading;
    }(QPointer<DataTab>(this));
}

// Defined here because the header only declares QTemporaryDir, and unique_ptr needs the full type
// to delete it. Deleting it also removes the export folder from the disk.
DataTab::~DataTab() = default;

QCoro::Task<> DataTab::load()
{
    QPointer<DataTab> self(this);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/organizations/me/storage"));
        const QJsonValue answer = co_await request;
        // An answer that is not an object counts like a failed request: storage_ stays empty and
        // the card goes on showing its spinner.
        if (!self || !answer.isObject()) co_return;
        storage_ = answer.toObject();
        redraw();
    } catch (const core::ApiException&) {
        // The storage card keeps its progress indicator; the exports work regardless.
    }
}

void DataTab::redraw()
{
    ui::discard(body_);
    QList<QWidget*> rows;
    for (const QString& kind : exportKinds()) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(12);
        h->addWidget(new kit::IconTile(exportIcon(kind), kit::palette::color(kit::palette::accent)));
        auto* texts = new QVBoxLayout;
        texts->addWidget(kit::plainLabel(core::tr(QStringLiteral("export_") + kind), kit::TextRole::titleSmall));
        texts->addWidget(ui::muted(QStringLiteral("XLSX"), 12));
        h->addLayout(texts, 1);
        auto* button = new QPushButton(core::tr(QStringLiteral("v3_download")));
        button->setObjectName(QStringLiteral("export_") + kind);
        kit::setButtonKind(button, kit::ButtonKind::outlined);
        // An empty exporting_ equals no kind, so each button gets its icon while nothing is being
        // exported.
        if (exporting_ == kind) {
            auto* spinner = new kit::Spinner(kit::palette::color(kit::palette::accent), 16, 2);
            auto* inner = new QHBoxLayout(button);
            inner->setContentsMargins(12, 0, 0, 0);
            inner->addWidget(spinner, 0, Qt::AlignLeading | Qt::AlignVCenter);
            inner->addStretch(1);
        } else {
            button->setIcon(kit::icon(ui::glyph::download, 18, kit::palette::color(kit::palette::accent)));
        }
        // One export blocks all the buttons, not just its own; exportKind() clears exporting_ and
        // draws again to free them.
        button->setEnabled(!exporting_);
        connect(button, &QPushButton::clicked, this, [this, kind] { kit::detach(this, exportKind(kind)); });
        h->addWidget(button);
        rows << new kit::Panel(row);
    }
    auto* exports = new kit::SettingsCard(core::tr(QStringLiteral("v3_export_title")), core::tr(QStringLiteral("export_hint")), nullptr, rows);
    exports->setObjectName(QStringLiteral("exportCard"));
    if (QLayout* rowsLayout = exports->body()->layout()) rowsLayout->setSpacing(8);

    QList<QWidget*> storageRows;
    if (!storage_) {
        storageRows << ui::spinnerBox();
    } else {
        const QJsonObject s = *storage_;
        const double used = core::asNum(s.value(QStringLiteral("usedBytes")));
        const double limit = core::asNum(s.value(QStringLiteral("limitBytes")));
        auto* top = new QWidget;
        auto* h = new QHBoxLayout(top);
        h->setContentsMargins(0, 0, 0, 0);
        auto* usedLabel = kit::plainLabel(bytesText(used), kit::moneyStyle(20).font(), kit::palette::ink);
        usedLabel->setObjectName(QStringLiteral("usedBytes"));
        h->addWidget(usedLabel, 1);
        // A limit of 0 leaves out this text and the bar below, which also keeps the bar's division
        // away from zero.
        if (limit > 0) {
            auto* of = ui::muted(core::tr(QStringLiteral("v3_of")) + QLatin1Char(' ') + bytesText(limit));
            of->setObjectName(QStringLiteral("limitBytes"));
            h->addWidget(of);
        }
        storageRows << top;
        if (limit > 0) {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("storageBar"));
            bar->setRange(0, 1000);
            // QProgressBar counts in int, which a number of bytes can exceed, so the bar runs in
            // thousandths. 250 MB used of 1000 MB gives 0.25 and a value of 250; use beyond the
            // limit is held at 1000.
            bar->setValue(int(std::clamp(used / limit, 0.0, 1.0) * 1000));
            bar->setTextVisible(false);
            bar->setFixedHeight(8);
            storageRows << bar;
        }
        const QJsonObject breakdown = s.value(QStringLiteral("breakdown")).toObject();
        storageRows << new kit::InfoRow(core::tr(QStringLiteral("v3_storage_products")),
                                        bytesText(core::asNum(breakdown.value(QStringLiteral("productImagesBytes")))));
        storageRows << new kit::InfoRow(core::tr(QStringLiteral("v3_storage_org")),
                                        bytesText(core::asNum(breakdown.value(QStringLiteral("orgImagesBytes")))));
        if (s.contains(QStringLiteral("productCount")))
            storageRows << new kit::InfoRow(core::tr(QStringLiteral("products")), textOf(s.value(QStringLiteral("productCount"))));
    }
    auto* storage = new kit::SettingsCard(core::tr(QStringLiteral("storage")), std::nullopt, nullptr, storageRows);
    storage->setObjectName(QStringLiteral("storageCard"));
    body_ = new kit::SettingsColumns({exports}, {storage}, 480, QMargins(0, 0, 0, 16), this);
    root_->addWidget(body_);
}

// exporting_ is set before the first co_await, so a click that arrives during the download returns
// at once. kind is taken by value because the coroutine goes on after the caller's string may be
// gone.
QCoro::Task<> DataTab::exportKind(QString kind)
{
    if (exporting_) co_return;
    QPointer<DataTab> self(this);
    exporting_ = kind;
    redraw();
    try {
        auto request = core::Api::instance().download(QStringLiteral("/export/") + kind + QStringLiteral(".xlsx"));
        const QByteArray bytes = co_await request;
        if (self) {
            // A folder of our own (readable only by this user) under the
            // system's temporary folder, so no other user can read or swap
            // the file before it is shared.
            // It lives until the share is done with it (the next export or
            // the tab's end).
            self->exportFolder_ = std::make_unique<QTemporaryDir>(
                QDir(platform::Platform::folders().temporary()).filePath(QStringLiteral("kestrova-export-XXXXXX")));
            // Assigning the new folder has just deleted the former one with its file, so the path
            // of an earlier export no longer leads anywhere.
            const QTemporaryDir& folder = *self->exportFolder_;
            QFile file(folder.filePath(kind + QStringLiteral(".xlsx")));
            // The checks run left to right and stop at the first failure. write() may only fill
            // Qt's buffer, so flush() is part of the test: a full disk shows up here and not
            // unseen in close().
            bool done = folder.isValid() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
            file.close();
            if (done) {
                lastFile_ = file.fileName();
                // The desktop's share copies the file where the user chose:
                // a copy that failed is no export either.
                done = platform::Platform::share().shareFile(file.fileName()) != platform::ShareResult::Unavailable;
            }
            if (!done) ui::error(self, core::tr(QStringLiteral("dom_failed")));
        }
    } catch (const core::ApiException& e) {
        if (self) ui::error(self, ui::err(e));
    }
    if (!self) co_return;
    // Success and failure both come through here. The value must be cleared before the redraw, or
    // all the buttons would be drawn disabled again.
    exporting_.reset();
    redraw();
}

}  // namespace settings
