#pragma once

// The cards of the desktop bouquets view: a ready bouquet, a storefront
// listing with its publish switch, and a stem chip.

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <functional>

namespace bouquets {

// How many photos a listing has: its "images" when a list, else 1 with an
// "imageUrl", else 0.
int listingPhotoCount(const QJsonObject& listing);
// Whether the listing has a name in the language (not blank).
bool listingHasName(const QJsonObject& listing, const QString& lang);
// "productName × qty, …" of a listing's recipe.
QString recipeLine(const QJsonArray& recipe);

// One stem of a ready card: a small thumbnail, the name and " × " the quantity.
QWidget* componentChip(const QString& name, double quantity, const QString& imageUrl);

QWidget* readyCard(const QJsonObject& record, std::function<void()> onTap);
QWidget* listingCard(const QJsonObject& listing, std::function<void()> onTap, std::function<void(bool)> onPublish);

}  // namespace bouquets
