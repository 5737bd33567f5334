#pragma once

#include "core/services/AppError.h"

// A refusal of the reminders store itself: a file that cannot be written, a
// reminder that vanished, a list that is read-only.
class ReminderStoreError : public AppError {
public:
    enum Code { ioFailure = 1, notFound = 2, readOnly = 3, conflict = 4, accessFailure = 5 };

    ReminderStoreError(Code code, QString message)
        : AppError(QStringLiteral("ReminderStoreError"), code, std::move(message)) {}

    QString typeName() const override { return QStringLiteral("ReminderStoreError"); }
    void raise() const override { throw *this; }
    ReminderStoreError* clone() const override { return new ReminderStoreError(*this); }
};
