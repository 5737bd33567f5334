/*
 * Serves the site address from a mutex-guarded override text, falling back to the built-in
 * constant while that text is empty.
 */
#include "core/updates/UpdateConfig.h"

#include <QMutex>

namespace {
QMutex& overrideMutex() {
    static QMutex mutex;
    return mutex;
}
QString& overrideText() {
    static QString text;
    return text;
}
}  // namespace

QString UpdateConfig::websiteAddress() {
    // The returned copy is made before the lock is released.
    QMutexLocker lock(&overrideMutex());
    return overrideText().isEmpty() ? QString::fromLatin1(defaultWebsiteAddress) : overrideText();
}

QUrl UpdateConfig::websiteURL() { return QUrl(websiteAddress(), QUrl::StrictMode); }

void UpdateConfig::overrideWebsiteAddress(const QString& address) {
    QMutexLocker lock(&overrideMutex());
    overrideText() = address;
}
