/*
 * Gives the shell two factories, so the till and the printer settings are built when the shell
 * asks for them.
 */
#include "till/feature.h"

#include "shell/feature_registry.h"
#include "till/printer_settings_screen.h"
#include "till/till_screen.h"

namespace till {

void registerFeature()
{
    shell::features::setPrinterSettingsFactory([](bool embedded) -> QWidget* { return new PrinterSettingsScreen(embedded); });
    shell::features::setTabFactory(QStringLiteral("till"), [](const shell::FeatureContext&) { return new TillScreen; });
}

}  // namespace till
