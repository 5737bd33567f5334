#pragma once

#include "core/services/AppError.h"

// A task that could not be created in its source: nothing of it was kept.
class TaskCreationError : public AppError {
public:
    enum Kind { noColumns = 1, storeFailed = 2, storeUnreadable = 3, unsupportedTaskManager = 4, permissionDenied = 5 };

    TaskCreationError(Kind kind, QString message)
        : AppError(QStringLiteral("TaskCreationError"), kind, std::move(message)) {}

    // The source named cannot take new tasks.
    static TaskCreationError unsupported(const QString& managerName) {
        return TaskCreationError(unsupportedTaskManager, QStringLiteral("Task manager '") + managerName +
                                                             QStringLiteral("' is not yet supported. Please use OmniFocus or Reminders."));
    }
    // The source named refused access when asked.
    static TaskCreationError permissionDeniedFor(const QString& managerName) {
        return TaskCreationError(permissionDenied, QStringLiteral("Permission denied for ") + managerName +
                                                       QStringLiteral(". Please grant access in Settings \u2192 Task Managers."));
    }

    Kind kind() const { return Kind(code()); }

    QString typeName() const override { return QStringLiteral("TaskCreationError"); }
    void raise() const override { throw *this; }
    TaskCreationError* clone() const override { return new TaskCreationError(*this); }
};
