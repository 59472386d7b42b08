/*
 * Draws 128 random bits, overwrites six with the UUID version and variant, and prints the bytes as
 * hyphenated hex.
 */
#include "client_id.h"

#include <QRandomGenerator>

#include <array>

namespace core {

QString newClientId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<quint8, 16> bytes{};
    for (int i = 0; i < 16; ++i) bytes[i] = quint8(words[i / 4] >> (8 * (i % 4)));
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10: 0xFF turns into 0xBF, so this digit is 8, 9, a or b.
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);

    static const char digits[] = "0123456789abcdef";
    QString out;
    // 32 hex digits plus four hyphens.
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += QLatin1Char('-');
        out += QLatin1Char(digits[bytes[i] >> 4]);
        out += QLatin1Char(digits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace core
