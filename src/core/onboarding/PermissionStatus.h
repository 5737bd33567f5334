#pragma once

#include <QString>

// The permission state of an outside task source, shared by the first-run
// guide's view model, its task source screen and its banners.
enum class PermissionStatus { notDetermined, authorized, denied, restricted, notAvailable };

// The status as log lines write it ("Permission granted", ...); no view shows it.
QString permissionStatusLogText(PermissionStatus status);

// The status for an access state of the reminders store
// (ReminderStore::AuthorizationStatus). Write-only access is not enough to
// read tasks, so it counts as denied; an unknown value as not determined.
PermissionStatus permissionStatusForReminderAccess(int storeStatus);
