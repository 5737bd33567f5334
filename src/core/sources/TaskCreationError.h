#pragma once

#include "core/services/AppError.h"

// A task that could not be created in its source: nothing of it was kept.
class TaskCreationError : public AppError {
public:
    enum Kind { noColumns = 1, storeFailed = 2, storeUnreadable = 3 };

    TaskCreationError(Kind kind, QString message)
        : AppError(QStringLiteral("TaskCreationError"), kind, std::move(message)) {}

    Kind kind() const { return Kind(code()); }

    QString typeName() const override { return QStringLiteral("TaskCreationError"); }
    void raise() const override { throw *this; }
    TaskCreationError* clone() const override { return new TaskCreationError(*this); }
};
