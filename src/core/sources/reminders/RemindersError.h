#pragma once

#include "core/services/AppError.h"

// The failures of the Reminders source, each with its text for the user.
class RemindersError : public AppError {
public:
    enum Kind { saveFailed = 0, accessDenied, insufficientAccess, unknownAuthorizationStatus, fetchFailed, cancelled };

    explicit RemindersError(Kind kind, AppErrorPtr storeError = {});

    // A save the store refused, carrying the store's own error.
    static RemindersError saveFailedWith(const AppError& storeError);

    Kind kind() const { return m_kind; }
    const AppErrorPtr& storeError() const { return m_storeError; }

    QString typeName() const override { return QStringLiteral("RemindersError"); }
    void raise() const override { throw *this; }
    RemindersError* clone() const override { return new RemindersError(*this); }

private:
    Kind m_kind;
    AppErrorPtr m_storeError;
};
