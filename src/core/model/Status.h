#pragma once

// The state the task-information view shows for a task (see WorkItem::status()).
// Neither stored nor encoded.
enum class Status { blocked, completed, active, overdue, deferred };
