#pragma once

#include "till/receipt_printer.h"

#include <QString>
#include <QStringList>

namespace till {

// What the printer settings screen decides, free of widgets.

// The port typed: a whole number from 1 to 65535, else the default 9100
// (also for digits too many for any port).
int printerPortFromText(const QString& text);

// The paper widths offered: 58 mm paper takes 32 characters a line, 80 mm 48.
int paperMillimetres(int width);

// The test receipt for `width` characters: the product's name in bold, a
// rule, the test text and the paper's width and millimetres, each centred.
QStringList testPrintLines(int width);

// The text a failed print shows: "no_printer"'s text when no printer is set,
// else "printer_error"'s text, ": " and the printer's own message.
QString printFailureText(const PrinterException& error);

}  // namespace till
