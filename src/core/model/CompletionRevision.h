#pragma once

#include <QtGlobal>

// A number that moves whenever any task's completion is set, so that counts
// of open tasks can be kept until it does.
namespace completion_revision {
quint64 current();
void advance();
}  // namespace completion_revision
