// Task operations: notification handlers, selection, focus, filters, queries,
// priorities, blocking, property updates and export.
//
// The handlers are registered by construction; until their work is built here
// they only receive.

#include "core/board/BoardState.h"

void BoardState::handlePriorityFilterChangedNotification(const Notification& /*notification*/) {}

void BoardState::handleToggleTaskFocusModeNotification(const Notification& /*notification*/) {}

void BoardState::handleTaskAddedToBoardStateNotification(const Notification& /*notification*/) {}
