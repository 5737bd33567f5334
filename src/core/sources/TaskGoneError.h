#pragma once

#include "core/services/AppError.h"

// A change asked of a task that its source no longer holds: it was deleted
// elsewhere since the board last read it. The board takes its card away.
class TaskGoneError : public AppError {
public:
    explicit TaskGoneError(QString taskId)
        : AppError(QStringLiteral("TaskManagerError"), 3, QStringLiteral("The task no longer exists in its list")),
          m_taskId(std::move(taskId)) {}

    const QString& taskId() const { return m_taskId; }

    QString typeName() const override { return QStringLiteral("TaskGoneError"); }
    void raise() const override { throw *this; }
    TaskGoneError* clone() const override { return new TaskGoneError(*this); }

private:
    QString m_taskId;
};
