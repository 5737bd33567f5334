/*
 * Reduces each task to its completion date and the source its class belongs to, so later counting
 * touches no task. Null entries are dropped, so a sample's position need not match its task's.
 */
#include "core/analytics/CompletedTaskSample.h"

#include "core/model/OmniFocusTask.h"
#include "core/model/ReminderWorkItem.h"

CompletedTaskSample CompletedTaskSample::of(const WorkItem& task) {
    Source source = Source::other;
    if (qobject_cast<const OmniFocusTask*>(&task))
        source = Source::omniFocus;
    else if (qobject_cast<const ReminderWorkItem*>(&task))
        source = Source::reminders;
    return {task.completionDate(), source};
}

QList<CompletedTaskSample> CompletedTaskSample::of(const QList<std::shared_ptr<WorkItem>>& tasks) {
    QList<CompletedTaskSample> samples;
    samples.reserve(tasks.size());
    for (const auto& task : tasks)
        if (task) samples.append(of(*task));
    return samples;
}
