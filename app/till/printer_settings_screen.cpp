/*
 * Builds the printer settings form beside a receipt preview, fills both from the stored settings
 * and writes them back on save. The width and the automatic printing flag live in members that
 * their controls update, while host and port are read from their fields when needed. current()
 * gathers the four into one value, which both saving and the test print use, so a test does not
 * need a save first. The status pill and the preview are replaced by new widgets when the state
 * they show changes.
 */
#include "till/printer_settings_screen.h"

#include "core/store.h"
#include "core/translations.h"
#include "shell/home_shell_parts.h"
#include "kit/button.h"
#include "kit/pills.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/palette.h"
#include "kit/receipt_preview.h"
#include "kit/settings_kit.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/text_labels.h"
#include "till/printer_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace till {

namespace {

constexpr char32_t kPrinterIcon = 0xE141;
constexpr int kPreviewColumn = 480;

using core::t;

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// "58 mm" reads left to right in right-to-left layouts too.
QString widthLabel(int width) { return QStringLiteral("\u202A%1 mm\u202C").arg(paperMillimetres(width)); }

// The shop and the catalog's first priced items, for the preview's sample lines.
kit::ReceiptContext previewContext()
{
    // Starts from the current receipt context and appends items with a price above zero until it
    // holds three. With fewer such items the list just stays shorter.
    kit::ReceiptContext context = kit::currentReceiptContext();
    for (const core::ItemPtr& item : core::Store::instance().items()) {
        if (context.items.size() == 3) break;
        if (item->price > 0) context.items.append(kit::ReceiptSample{item->title(), item->price});
    }
    return context;
}

}  // namespace

PrinterSettingsScreen::PrinterSettingsScreen(bool embedded, QWidget* parent) : QWidget(parent), embedded_(embedded)
{
    setObjectName(QStringLiteral("printerSettingsScreen"));

    // Title row: icon, title and the status of the address being typed.
    auto* titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(12);
    titleLayout->addWidget(kit::iconLabel(kPrinterIcon, 22, kit::palette::color(kit::palette::ink)));
    auto* title = new kit::PlainLabel(t("printer"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(kit::textFont(18, 700));
    titleLayout->addWidget(title, 1);
    // An empty holder with its own layout, so updateStatus() can swap the pill without touching
    // the title row.
    statusSlot_ = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusSlot_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(statusSlot_);

    auto* hint = new kit::PlainLabel(t("printer_hint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setFont(kit::textFont(14));
    QPalette greyText = hint->palette();
    greyText.setColor(QPalette::WindowText, kit::palette::color(kit::palette::muted));
    hint->setPalette(greyText);

    // The form.
    auto* connection = new kit::SegmentTabs({t("v3_printer_network")}, 0, [](int) {});
    host_ = new QLineEdit;
    host_->setObjectName(QStringLiteral("printerHost"));
    host_->setPlaceholderText(QStringLiteral("192.168.1.100"));
    host_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    port_ = new QLineEdit(QString::number(PrinterSettings::kDefaultPort));
    port_->setObjectName(QStringLiteral("printerPort"));
    port_->setInputMethodHints(Qt::ImhDigitsOnly);
    // Five digits still allow numbers above 65535, such as 99999; current() turns those into the
    // default port.
    port_->setMaxLength(5);
    // The label starts from the default width and is set again when load() applies the stored one.
    widthPicker_ = new kit::ToolbarDropdown(
        widthLabel(width_), {{32, widthLabel(32)}, {48, widthLabel(48)}},
        [this](const QVariant& value) { setPaperWidth(value.toInt()); });
    widthPicker_->setObjectName(QStringLiteral("paperWidth"));
    // Shown for information only: the field is disabled, no member keeps it and current() does not
    // read it.
    auto* encoding = new QLineEdit(QStringLiteral("CP866"));
    encoding->setReadOnly(true);
    encoding->setEnabled(false);

    // The switch writes the flag directly; setAutoPrint() goes the other way, from code to the
    // switch.
    autoPrintRow_ = new kit::SwitchRow(t("auto_print"), std::nullopt, autoPrint_, [this](bool on) { autoPrint_ = on; });
    test_ = new kit::KitButton(kit::KitButton::Kind::Outlined, t("test_print"), {}, kPrinterIcon);
    test_->setObjectName(QStringLiteral("testPrint"));
    save_ = new kit::KitButton(kit::KitButton::Kind::Filled, t("save"), [this] { save(); });
    save_->setObjectName(QStringLiteral("savePrinter"));
    // The button was built with an empty action, so this call is what makes it start a test print.
    setTesting(false);

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(16);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(titleRow);
    heading->addWidget(hint);
    formLayout->addLayout(heading);
    for (QWidget* w : std::initializer_list<QWidget*>{
             divider(), new kit::FormRow(t("v3_printer_connection"), std::nullopt, connection),
             new kit::FormRow(t("printer_host"), std::nullopt, host_),
             new kit::FormRow(t("printer_port"), std::nullopt, port_),
             new kit::FormRow(t("paper_width"), std::nullopt, widthPicker_),
             new kit::FormRow(t("v3_printer_encoding"), std::nullopt, encoding), divider(), autoPrintRow_, divider(),
             test_, save_})
        formLayout->addWidget(w);
    auto* settingsCard = new kit::SettingsCard(std::nullopt, std::nullopt, nullptr, {form});

    auto* previewHolder = new QWidget;
    previewBox_ = new QVBoxLayout(previewHolder);
    previewBox_->setContentsMargins(0, 0, 0, 0);
    auto* previewCard = new kit::SettingsCard(t("v3_receipt_preview"), std::nullopt, nullptr, {previewHolder});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QMargins insets(16, 16, 16, 16);
    // Embedded, the columns keep only the bottom inset and there is no bar; as a page of its own
    // the screen gets 16 on each side.
    if (embedded_) {
        insets = QMargins(0, 0, 0, 16);
    } else {
        auto* bar = new shell::ShellAppBar(t("printer"), this);
        bar->setAutoBack(true);
        layout->addWidget(bar);
    }
    layout->addWidget(new kit::SettingsColumns({settingsCard}, {previewCard}, kPreviewColumn, insets), 1);

    connect(host_, &QLineEdit::textChanged, this, &PrinterSettingsScreen::updateStatus);
    // Must come last: loading writes into the fields, the width picker and the switch, and puts
    // the first preview into previewBox_, so all of them have to exist.
    load();
}

void PrinterSettingsScreen::load()
{
    const PrinterSettings saved = PrinterSettings::load();
    host_->setText(saved.host);
    port_->setText(QString::number(saved.port));
    setPaperWidth(saved.width);
    setAutoPrint(saved.autoPrint);
    loaded_ = true;
    // Needed even though the host field is connected: setting an empty host on an empty field
    // changes nothing and sends no signal, so no pill would appear.
    updateStatus();
}

PrinterSettings PrinterSettingsScreen::current() const
{
    PrinterSettings s;
    s.host = host_->text();
    // Text that is not a port yields the default in the result, while the field keeps what was
    // typed.
    s.port = printerPortFromText(port_->text());
    s.width = width_;
    s.autoPrint = autoPrint_;
    return s;
}

void PrinterSettingsScreen::save()
{
    current().save();
    kit::toast(this, t("saved"));
}

void PrinterSettingsScreen::setPaperWidth(int width)
{
    // Only 32 and 48 are possible afterwards; any other value, for example 40 from the stored
    // settings, becomes 32.
    width_ = width == 48 ? 48 : 32;
    widthPicker_->label()->setText(widthLabel(width_));
    updatePreview();
}

void PrinterSettingsScreen::setAutoPrint(bool on)
{
    autoPrint_ = on;
    autoPrintRow_->setValue(on);
}

void PrinterSettingsScreen::updateStatus()
{
    const bool set = !host_->text().trimmed().isEmpty();
    // Runs on each edit of the host, so the pill is rebuilt only when the host goes from blank to
    // filled or back. Typing a second character keeps the same pill, and spaces alone count as
    // blank.
    if (pill_ && (pill_->tone() == kit::Tone::success) == set) return;
    if (pill_) {
        // deleteLater() waits for the event loop, so the old pill is hidden first; otherwise both
        // would show side by side for a moment.
        pill_->hide();
        pill_->deleteLater();
    }
    pill_ = set ? new kit::Pill(t("v3_printer_set"), kit::Tone::success, kit::icons::check)
                : new kit::Pill(t("v3_printer_unset"), kit::Tone::neutral);
    statusSlot_->layout()->addWidget(pill_);
}

void PrinterSettingsScreen::updatePreview()
{
    // The preview carries the width it was built for as a property, so choosing the same width
    // again keeps it. The first call finds no preview and always builds one.
    if (preview_ && preview_->property("paperWidth").toInt() == width_) return;
    if (preview_) {
        preview_->hide();
        preview_->deleteLater();
    }
    // Built anew for each width, which also reads the store's items again for the sample lines.
    preview_ = new kit::ReceiptPreview(std::nullopt, std::nullopt, {}, width_, previewContext());
    preview_->setProperty("paperWidth", width_);
    previewBox_->addWidget(preview_);
}

void PrinterSettingsScreen::setTesting(bool on)
{
    testing_ = on;
    // While a test runs the button has an empty action, so pressing it starts nothing; afterwards
    // the action is put back.
    test_->setAction(on ? std::function<void()>() : [this] { testPrint(); });
}

QCoro::Task<> PrinterSettingsScreen::testPrint()
{
    // Covers direct calls too, which do not go through the button's action.
    if (testing_) co_return;
    setTesting(true);
    // The screen can be closed and destroyed while the printer is working; the guarded pointer
    // then becomes null.
    QPointer<PrinterSettingsScreen> self(this);
    // Copied before the wait, so edits made during printing do not affect the running test.
    const PrinterSettings settings = current();
    // The catch blocks only record the text. Success and failure then both pass the check on the
    // screen's life before anything is shown.
    std::optional<QString> failure;
    try {
        auto printing = ReceiptPrinter::printLines(settings, testPrintLines(settings.width));
        co_await std::move(printing);
    } catch (const PrinterException& error) {
        failure = printFailureText(error);
    } catch (const std::exception& error) {
        // Errors of other kinds get the same "printer_error" prefix, with their own text read as
        // UTF-8.
        failure = t("printer_error") + core::colon() + QString::fromUtf8(error.what());
    }
    // Past this point members are used again, so a destroyed screen has to end here, without a
    // toast.
    if (!self) co_return;
    if (failure)
        kit::toast(this, *failure, true);
    else
        kit::toast(this, t("printed"));
    setTesting(false);
}

}  // namespace till
