/*
 * Builds each address afresh on every call, so a changed override shows at the next read, while a
 * QUrl already handed out stays as it was.
 */
#include "core/app/AppLinks.h"

#include "core/updates/UpdateConfig.h"

#include <QMutex>

namespace {
// Guards both overrides; each function below that reads or writes one holds it.
QMutex mutex;
QString donationOverride;
QString feedbackOverride;
}  // namespace

QUrl AppLinks::helpURL() { return QUrl(UpdateConfig::websiteAddress() + QStringLiteral("/support/")); }

QUrl AppLinks::releaseNotesURL() { return QUrl(UpdateConfig::websiteAddress() + QStringLiteral("/changelog/")); }

QUrl AppLinks::aboutURL() { return QUrl(UpdateConfig::websiteAddress() + QStringLiteral("/#why-brevant")); }

QUrl AppLinks::donationURL() {
    QMutexLocker lock(&mutex);
    // An empty override stands for the built-in address, which is why setting an empty one
    // restores it.
    return QUrl(donationOverride.isEmpty() ? QString::fromLatin1(defaultDonationAddress) : donationOverride);
}

QString AppLinks::feedbackAddress() {
    QMutexLocker lock(&mutex);
    return feedbackOverride.isEmpty() ? QString::fromLatin1(defaultFeedbackAddress) : feedbackOverride;
}

void AppLinks::overrideDonationAddress(const QString& address) {
    QMutexLocker lock(&mutex);
    donationOverride = address;
}

void AppLinks::overrideFeedbackAddress(const QString& address) {
    QMutexLocker lock(&mutex);
    feedbackOverride = address;
}
