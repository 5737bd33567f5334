#pragma once

#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

class WorkItem;

// What the throughput analysis reads of a task, taken on the thread that
// owns the task so the counting can run anywhere.
struct CompletedTaskSample {
    enum class Source { omniFocus, reminders, other };

    std::optional<QDateTime> completionDate;
    Source source = Source::other;

    // Read on the thread that owns the task: OmniFocus tasks and reminders
    // count in their own share, every other model in neither.
    static CompletedTaskSample of(const WorkItem& task);
    static QList<CompletedTaskSample> of(const QList<std::shared_ptr<WorkItem>>& tasks);
};
