#include "core/updates/UpdateError.h"

UpdateError UpdateError::networkError(int networkErrorCode, const QString& networkDescription) {
    UpdateError error(Kind::networkError);
    error.m_networkErrorCode = networkErrorCode;
    error.m_networkDescription = networkDescription;
    return error;
}

QString UpdateError::message() const {
    switch (m_kind) {
    case Kind::networkError: return QStringLiteral("Network error: ") + m_networkDescription;
    case Kind::invalidResponse: return QStringLiteral("Invalid server response");
    case Kind::invalidManifestData: return QStringLiteral("Couldn't read update information");
    case Kind::invalidVersion: return QStringLiteral("Couldn't parse version information");
    case Kind::invalidURL: return QStringLiteral("Invalid update URL");
    }
    return {};
}

QString UpdateError::recoverySuggestion() const {
    return QStringLiteral("Please check your internet connection and try again later.");
}

const char* UpdateError::what() const noexcept {
    m_what = message().toUtf8();
    return m_what.constData();
}
