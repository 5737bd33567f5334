/*
 * Gives each kind of Reminders failure its sentence for the user and hands that to AppError with
 * the kind as the numeric code.
 */
#include "core/sources/reminders/RemindersError.h"

namespace {

QString describe(RemindersError::Kind kind, const AppErrorPtr& storeError) {
    switch (kind) {
    case RemindersError::saveFailed:
        return QStringLiteral("Failed to save changes to reminder: ") + (storeError ? storeError->message() : QString());
    case RemindersError::accessDenied:
        return QStringLiteral(
            "Access to Reminders was denied. Please grant access to the reminders folder in your file manager.");
    case RemindersError::insufficientAccess:
        return QStringLiteral("Insufficient access to Reminders. Full access is required.");
    case RemindersError::unknownAuthorizationStatus:
        return QStringLiteral("Unknown authorization status for Reminders access.");
    case RemindersError::fetchFailed:
        return QStringLiteral("Failed to fetch reminders from the system.");
    case RemindersError::cancelled:
        return QStringLiteral("The reminder was cancelled in another app; it is left as it is.");
    }
    return {};
}

}  // namespace

// describe() can still read storeError here, because the base class is initialised before the
// member that moves it away.
RemindersError::RemindersError(Kind kind, AppErrorPtr storeError)
    : AppError(QStringLiteral("RemindersError"), int(kind), describe(kind, storeError)), m_kind(kind),
      m_storeError(std::move(storeError)) {}

RemindersError RemindersError::saveFailedWith(const AppError& storeError) {
    // Cloned, since the reference may be to an exception that is gone once its handler ends.
    return RemindersError(saveFailed, AppErrorPtr(storeError.clone()));
}
