#pragma once

#include <QString>

namespace kit {

// The loadable address of an image as the server stores it: with `thumb`, the
// address of its thumbnail; an address that does not start with "http" is
// taken relative to the server's origin (the API base without "/api/v1").
QString imageUrlOf(const QString& url, bool thumb = false);

// The same with the origin given.
QString imageUrlOf(const QString& url, bool thumb, const QString& origin);

}  // namespace kit
