#pragma once

#include "core/services/AppError.h"

#include <QString>

// Why an update check failed, with the texts the user sees. Domain
// "UpdateError"; the code is the case's number.
class UpdateError : public AppError {
public:
    enum class Kind { networkError, invalidResponse, invalidManifestData, invalidVersion, invalidURL };

    // A transport failure or time-out; keeps the transport's own description.
    static UpdateError networkError(int networkErrorCode, const QString& networkDescription);
    static UpdateError invalidResponse() { return UpdateError(Kind::invalidResponse); }
    static UpdateError invalidManifestData() { return UpdateError(Kind::invalidManifestData); }
    static UpdateError invalidVersion() { return UpdateError(Kind::invalidVersion); }
    static UpdateError invalidURL() { return UpdateError(Kind::invalidURL); }

    Kind kind() const { return m_kind; }
    // The transport's own number for the failure (a QNetworkReply::NetworkError
    // from the network module; 0 when no request could be made) for networkError.
    int networkErrorCode() const { return m_networkErrorCode; }
    QString networkDescription() const { return m_networkDescription; }

    // The same for every case.
    QString recoverySuggestion() const;

    QString typeName() const override { return QStringLiteral("UpdateError"); }
    void raise() const override { throw *this; }
    UpdateError* clone() const override { return new UpdateError(*this); }

private:
    explicit UpdateError(Kind kind, const QString& networkDescription = {});

    Kind m_kind;
    int m_networkErrorCode = 0;
    QString m_networkDescription;
};
