/*
 * Turns a stored image address into a full one by rewriting its file name for a thumbnail and then
 * prefixing the origin where needed.
 */
#include "kit/image_url.h"

#include "core/api_client.h"

namespace kit {

QString imageUrlOf(const QString& url, bool thumb, const QString& origin)
{
    QString address = url;
    if (thumb) {
        static const QString image = QStringLiteral("/image.webp");
        static const QString webp = QStringLiteral(".webp");
        // Tested first because this name also ends in ".webp"; otherwise "/a/b.webp" becomes
        // "/a/b-thumb.webp", and other endings stay unchanged.
        if (address.endsWith(image)) {
            const qsizetype at = address.indexOf(image);
            address.replace(at, image.size(), QStringLiteral("/thumb.webp"));
        } else if (address.endsWith(webp)) {
            address.chop(webp.size());
            address += QStringLiteral("-thumb.webp");
        }
    }
    if (address.startsWith(QStringLiteral("http"))) return address;
    return origin + address;
}

QString imageUrlOf(const QString& url, bool thumb)
{
    return imageUrlOf(url, thumb, core::Api::instance().origin());
}

}  // namespace kit
