#pragma once

#include <QUrl>

// Whether a link may go to the browser: an absolute http(s) address with a
// host. Anything else (file:, custom schemes, relative text) is never opened.
inline bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
