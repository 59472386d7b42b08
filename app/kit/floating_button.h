#pragma once

#include <QAbstractButton>

#include <functional>

class QWidget;

namespace kit {

// The round accent button of a list page (its floating action): a white
// icon on the accent colour, 56 across, kept at the page's bottom end corner
// (the left one in a right-to-left page) `margin` from the edges and above
// the page's other children as the page resizes.
QAbstractButton* floatingButton(QWidget* page, char32_t icon, std::function<void()> onTap, int margin = 16);

}  // namespace kit
