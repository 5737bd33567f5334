#pragma once

#include "core/services/AppError.h"

#include <QStringList>

// Why no completed tasks could be gathered.
class CompletedTasksError : public AppError {
public:
    enum class Kind { noEnabledManagers, allSourcesFailed };

    static CompletedTasksError noEnabledManagers();
    // Every source asked failed; names them and carries the first failure.
    static CompletedTasksError allSourcesFailed(const QStringList& sourceNames, const QString& firstError);

    Kind kind() const { return m_kind; }
    QString typeName() const override { return QStringLiteral("CompletedTasksError"); }
    void raise() const override { throw *this; }
    CompletedTasksError* clone() const override { return new CompletedTasksError(*this); }

private:
    CompletedTasksError(Kind kind, const QString& message)
        : AppError(QStringLiteral("CompletedTasksError"), int(kind), message), m_kind(kind) {}

    Kind m_kind;
};
