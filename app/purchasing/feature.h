#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// The purchasing feature: the "purchases" and "suppliers" tabs, purchase
// orders (form, detail, receiving) and suppliers with their ledgers and
// payments.
namespace purchasing {

// Installs the purchases and suppliers tabs into the shell's feature registry.
void registerFeature();

// A new purchase order form, with the supplier chosen (empty: none) and
// suggested lines (variant id, quantity; a fractional quantity is rounded up
// to a whole number). Push it as a route; it closes with true after a save.
QWidget* newPurchaseForm(const QString& supplierId = {}, const QList<QPair<QString, double>>& presetLines = {});

}  // namespace purchasing
