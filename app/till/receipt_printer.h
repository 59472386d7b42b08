#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>

namespace till {

// The receipt printer's settings, kept in the preferences store under
// "printer.host", "printer.port", "printer.width" and "printer.autoPrint".
struct PrinterSettings {
    static constexpr int kDefaultPort = 9100;
    static constexpr int kDefaultWidth = 32;

    QString host;                // an IP address or a host name
    int port = kDefaultPort;     // TCP port
    int width = kDefaultWidth;   // characters a line: 32 (58 mm) or 48 (80 mm)
    bool autoPrint = false;      // print every sale's receipt at the till

    // What is saved, each missing key at its default.
    static PrinterSettings load();
    // Saves the four keys, the host trimmed.
    void save() const;
    // A host is set.
    bool configured() const { return !host.trimmed().isEmpty(); }
};

// A print that failed: "no_printer" when no host is set, else
// "host:port (reason)".
class PrinterException : public std::exception {
public:
    explicit PrinterException(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// How long a print may wait for the printer.
struct PrinterTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds write{10000};  // handing the bytes over and closing
};

// Prints text lines on a network ESC/POS printer over raw TCP, in code page
// 866. Text only: no logo, barcode or QR code.
class ReceiptPrinter {
public:
    // The line with the bold marker (U+0001 "B:") in front.
    static QString bold(const QString& line);
    static bool isBold(const QString& line);
    // The printer's bytes: initialise, code page 866, the lines (bold ones
    // between bold on and off), three feeds and a partial cut.
    static QByteArray encode(const QStringList& lines);
    // Opens a connection of its own, sends encode(lines) and closes it.
    // Fails with PrinterException; connecting and handing the bytes over
    // each give up after their time limit.
    static QCoro::Task<> printLines(PrinterSettings settings, QStringList lines, PrinterTimeouts limits = {});
};

// One byte per code point in code page 866: Russian letters, Ё ё Ў ў №,
// the Uzbek letters folded to their nearest Russian ones, the turned and
// plain apostrophes to "'", anything else to "?".
QByteArray cp866(const QString& text);

// A text as the printer can show it: direction and isolate marks dropped,
// "×" as "x", the minus sign as "-", a no-break space and every control
// character (C0, DEL, C1: printer commands in a name) as a space. encode()
// passes every line through it, so only the encoder writes commands.
QString printableText(const QString& text);

}  // namespace till
