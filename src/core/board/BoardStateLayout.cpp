// Column and lane operations on the board, layout notifications and direct
// moves, lane isolation and heights, WIP counting and zoom.
//
// The layout notification handlers are registered by construction; until
// their work is built here they only receive.

#include "core/board/BoardState.h"

void BoardState::handleSwimLaneChangedNotification(const Notification& /*notification*/) {}

void BoardState::handleDirectTaskMoveNotification(const Notification& /*notification*/) {}

void BoardState::handleColumnsUpdatedNotification(const Notification& /*notification*/) {}

void BoardState::handleSwimlanesUpdatedNotification(const Notification& /*notification*/) {}
