#pragma once

#include <QColor>

// The application's palette, used by the kit and by feature screens directly.
namespace kit::palette {

inline constexpr QRgb accent = 0xFF2563EB;
inline constexpr QRgb ink = 0xFF101828;
inline constexpr QRgb muted = 0xFF667085;
inline constexpr QRgb line = 0xFFE4E7EC;
inline constexpr QRgb errorRed = 0xFFF04438;
inline constexpr QRgb page = 0xFFF7F8FA;
inline constexpr QRgb headerFill = 0xFFF7F8FB;
inline constexpr QRgb selectionFill = 0xFFEAF0FF;
inline constexpr QRgb rowRule = 0xFFF0F2F5;
// Shadow of dialogs and popup menus: ink at 12 % opacity.
inline constexpr QRgb shadow = 0x1F101828;
// Surfaces: cards, panels, app bar, fields, dialogs, sheets, menus.
inline constexpr QRgb white = 0xFFFFFFFF;
// Hover fill of controls on the dark app drawer.
inline constexpr QRgb darkHover = 0xFF2A303A;

inline QColor color(QRgb value) { return QColor::fromRgba(value); }

// "#RRGGBB" (or "rgba(r,g,b,a)" when not opaque) for style sheets.
inline QString css(QRgb value)
{
    const QColor c = color(value);
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace kit::palette
