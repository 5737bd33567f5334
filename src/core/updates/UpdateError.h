#pragma once

#include <QException>
#include <QString>

// Why an update check failed, with the texts the user sees.
class UpdateError : public QException {
public:
    enum class Kind { networkError, invalidResponse, invalidManifestData, invalidVersion, invalidURL };

    // A transport failure or time-out; keeps the transport's own description.
    static UpdateError networkError(int networkErrorCode, const QString& networkDescription);
    static UpdateError invalidResponse() { return UpdateError(Kind::invalidResponse); }
    static UpdateError invalidManifestData() { return UpdateError(Kind::invalidManifestData); }
    static UpdateError invalidVersion() { return UpdateError(Kind::invalidVersion); }
    static UpdateError invalidURL() { return UpdateError(Kind::invalidURL); }

    Kind kind() const { return m_kind; }
    QString domain() const { return QStringLiteral("UpdateError"); }
    int code() const { return int(m_kind); }
    // The transport error's code (QNetworkReply::NetworkError) for networkError.
    int networkErrorCode() const { return m_networkErrorCode; }
    QString networkDescription() const { return m_networkDescription; }

    // "Network error: ...", "Invalid server response", ...
    QString message() const;
    QString recoverySuggestion() const;

    void raise() const override { throw *this; }
    UpdateError* clone() const override { return new UpdateError(*this); }
    const char* what() const noexcept override;

private:
    explicit UpdateError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_networkErrorCode = 0;
    QString m_networkDescription;
    mutable QByteArray m_what;
};
