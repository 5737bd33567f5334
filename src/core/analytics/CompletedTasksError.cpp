/*
 * Builds the errors for a fetch that gathered nothing, joining source names by English rules
 * whatever the user's locale.
 */
#include "core/analytics/CompletedTasksError.h"

#include <QLocale>

CompletedTasksError CompletedTasksError::noEnabledManagers() {
    return CompletedTasksError(Kind::noEnabledManagers,
                               QStringLiteral("No task sources are enabled. Please enable at least one source in Settings."));
}

CompletedTasksError CompletedTasksError::allSourcesFailed(const QStringList& sourceNames, const QString& firstError) {
    const QString names = QLocale(QLocale::English).createSeparatedList(sourceNames);
    // One arg() call fills both places, so a %2 inside a source name stays plain text.
    return CompletedTasksError(Kind::allSourcesFailed,
                               QStringLiteral("Completed tasks could not be loaded from %1: %2").arg(names, firstError));
}
