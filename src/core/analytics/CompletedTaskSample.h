#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

class WorkItem;

// What the throughput analysis reads of a task, taken on the thread that
// owns the task so the counting can run anywhere.
struct CompletedTaskSample {
    enum class Source { omniFocus, reminders, other };

    std::optional<QDateTime> completionDate;
    Source source = Source::other;
};
