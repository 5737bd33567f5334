/*
 * Builds update errors on top of AppError, turning the kind into both the numeric code and the
 * user's text. The text is fixed during construction, and the network case alone appends the
 * transport's words to it.
 */
#include "core/updates/UpdateError.h"

namespace {
QString descriptionOf(UpdateError::Kind kind, const QString& networkDescription) {
    switch (kind) {
    case UpdateError::Kind::networkError: return QStringLiteral("Network error: ") + networkDescription;
    case UpdateError::Kind::invalidResponse: return QStringLiteral("Invalid server response");
    case UpdateError::Kind::invalidManifestData: return QStringLiteral("Couldn't read update information");
    case UpdateError::Kind::invalidVersion: return QStringLiteral("Couldn't parse version information");
    case UpdateError::Kind::invalidURL: return QStringLiteral("Invalid update URL");
    }
    // Reached only by a value outside the enumeration, as the listed cases return.
    return {};
}
}  // namespace

UpdateError::UpdateError(Kind kind, const QString& networkDescription)
    : AppError(QStringLiteral("UpdateError"), int(kind), descriptionOf(kind, networkDescription)),
      m_kind(kind),
      m_networkDescription(networkDescription) {}

UpdateError UpdateError::networkError(int networkErrorCode, const QString& networkDescription) {
    // The constructor takes no transport code, so it is filled in afterwards; other kinds keep 0.
    UpdateError error(Kind::networkError, networkDescription);
    error.m_networkErrorCode = networkErrorCode;
    return error;
}

QString UpdateError::recoverySuggestion() const {
    return QStringLiteral("Please check your internet connection and try again later.");
}
