#pragma once

#include <QByteArray>
#include <QException>
#include <QFuture>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <typeinfo>

// The one base of every error an asynchronous operation can end with. It
// carries a domain ("TaskRepositoryError", "RemindersError", ...), a code
// inside that domain and a user-readable message. Being a QException, it
// travels through QFuture and QPromise unchanged: an area's error type derives
// from it and overrides raise(), clone() and typeName() so the concrete type
// survives the hop between threads.
class AppError : public QException {
public:
    AppError() = default;
    AppError(QString domain, int code, QString message, QVariantMap userInfo = {})
        : m_domain(std::move(domain)), m_code(code), m_message(std::move(message)),
          m_userInfo(std::move(userInfo)) {}
    ~AppError() override = default;

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    // The user-readable description.
    virtual QString message() const { return m_message; }
    const QVariantMap& userInfo() const { return m_userInfo; }

    // The name of the concrete error type, for log lines ("Error type: ...").
    virtual QString typeName() const { return QStringLiteral("AppError"); }

    void raise() const override { throw *this; }
    AppError* clone() const override { return new AppError(*this); }

    const char* what() const noexcept override {
        m_what = message().toUtf8();
        return m_what.constData();
    }

    // Any failure caught from a QFuture or a call, as an AppError: an AppError
    // keeps its concrete type; other exceptions become a generic error that
    // keeps their text.
    static std::shared_ptr<const AppError> fromException(std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const AppError& error) {
            return std::shared_ptr<const AppError>(error.clone());
        } catch (const QUnhandledException& wrapped) {
            if (wrapped.exception()) return fromException(wrapped.exception());
            return std::make_shared<AppError>(QStringLiteral("AppError"), 0, QStringLiteral("Unknown error"));
        } catch (const std::exception& other) {
            return std::make_shared<AppError>(QStringLiteral("AppError"), 0, QString::fromUtf8(other.what()));
        } catch (...) {
        }
        return std::make_shared<AppError>(QStringLiteral("AppError"), 0, QStringLiteral("Unknown error"));
    }

protected:
    QString m_domain;
    int m_code = 0;
    QString m_message;
    QVariantMap m_userInfo;

private:
    mutable QByteArray m_what;
};

// Shared, immutable handle used where an error travels as a value (a
// notification's object, a loading state).
using AppErrorPtr = std::shared_ptr<const AppError>;
Q_DECLARE_METATYPE(AppErrorPtr)
