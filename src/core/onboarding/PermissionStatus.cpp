/*
 * Turns a permission status into log text and a reminders store state into a permission status,
 * each by a plain switch with no shared state.
 */
#include "core/onboarding/PermissionStatus.h"

#include "core/sources/reminders/ReminderStore.h"

QString permissionStatusLogText(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::notDetermined: return QStringLiteral("Permission not yet requested");
    case PermissionStatus::authorized: return QStringLiteral("Permission granted");
    case PermissionStatus::denied: return QStringLiteral("Permission denied");
    case PermissionStatus::restricted: return QStringLiteral("Permission restricted");
    case PermissionStatus::notAvailable: return QStringLiteral("Not available on this device");
    }
    // Reached only by a value outside the enum, which gives a null string. With no default above,
    // compilers can warn when a new status lacks a case.
    return {};
}

PermissionStatus permissionStatusForReminderAccess(int storeStatus) {
    switch (storeStatus) {
    case ReminderStore::notDetermined: return PermissionStatus::notDetermined;
    case ReminderStore::restricted: return PermissionStatus::restricted;
    case ReminderStore::denied: return PermissionStatus::denied;
    case ReminderStore::fullAccess: return PermissionStatus::authorized;
    case ReminderStore::writeOnly: return PermissionStatus::denied;
    default: return PermissionStatus::notDetermined;
    }
}
