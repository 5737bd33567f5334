/*
 * Passes task operations on to one script bridge, chosen at construction, and turns its typed task
 * lists into the general work items that callers expect. Fetches of tasks, projects and tags go
 * through thenAtOnceOrOnPool to convert or log the result; the other calls return the bridge's
 * answer directly. The shared instance lives in a slot guarded by a mutex, and resetShared() swaps
 * it while keeping the old one alive.
 */
#include "core/omnifocus/OmniFocusTaskManager.h"

#include "core/omnifocus/AppleScriptManagerFactory.h"
#include "platform/ContextContinuation.h"

#include <QElapsedTimer>
#include <QMutex>

namespace {

// Guards both the slot and the retired list; the functions below take no lock themselves, so their
// callers must hold it.
QMutex sharedMutex;
std::unique_ptr<OmniFocusTaskManager>& sharedSlot() {
    static std::unique_ptr<OmniFocusTaskManager> slot;
    return slot;
}
// Instances replaced by resetShared() stay alive: callers may still hold them.
std::vector<std::unique_ptr<OmniFocusTaskManager>>& retired() {
    static std::vector<std::unique_ptr<OmniFocusTaskManager>> list;
    return list;
}

// A list of derived pointers does not convert to a list of base pointers, so the items are carried
// over one by one, in the same order.
WorkItemList asWorkItems(const OmniFocusTaskList& tasks) {
    WorkItemList items;
    items.reserve(tasks.size());
    for (const OmniFocusTaskPtr& task : tasks) items.append(task);
    return items;
}

}  // namespace

// The bridge is held as a plain pointer and not deleted here. It must outlive this object, even
// after resetShared(), because retired instances keep using it.
OmniFocusTaskManager::OmniFocusTaskManager(AppleScriptManagerProtocol* bridge)
    : m_bridge(bridge ? bridge : &AppleScriptManagerFactory::defaultBridge()) {}

OmniFocusTaskManager& OmniFocusTaskManager::shared() {
    QMutexLocker lock(&sharedMutex);
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<OmniFocusTaskManager>();
    return *slot;
}

void OmniFocusTaskManager::resetShared(AppleScriptManagerProtocol* bridge) {
    QMutexLocker lock(&sharedMutex);
    auto& slot = sharedSlot();
    if (slot) retired().push_back(std::move(slot));
    // The constructor runs with sharedMutex held, and a QMutex is not recursive: choosing the
    // default bridge must not call shared(), or it would wait for itself.
    slot = std::make_unique<OmniFocusTaskManager>(bridge);
}

QFuture<WorkItemList> OmniFocusTaskManager::fetchTasks() {
    // Shared with the continuation, which can run after this function has returned. The time
    // covers the bridge call and any wait until the continuation starts.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return thenAtOnceOrOnPool(m_bridge->fetchTasks(), [timer](const OmniFocusTaskList& tasks) {
        // Nanoseconds to milliseconds: 12345678 ns is logged as 12.3 ms.
        const double ms = double(timer->nsecsElapsed()) / 1e6;
        info(QStringLiteral("📊 BENCHMARK: OmniFocus fetchTasks - %1 ms for %2 tasks")
                 .arg(QString::number(ms, 'f', 1), logging::argText(tasks.size())));
        return asWorkItems(tasks);
    });
}

QFuture<WorkItemList> OmniFocusTaskManager::fetchCompletedTasks(int lookbackDays) {
    return thenAtOnceOrOnPool(m_bridge->fetchCompletedTasks(lookbackDays), &asWorkItems);
}

QFuture<void> OmniFocusTaskManager::fetchDueSoonSettings() { return m_bridge->fetchDueSoonMeans(); }

QFuture<bool> OmniFocusTaskManager::setTaskName(const QString& taskID, const QString& name) {
    return m_bridge->setTaskName(taskID, name);
}

QFuture<bool> OmniFocusTaskManager::flagTask(const QString& taskID, bool flagged) {
    return m_bridge->flagTask(taskID, flagged);
}

QFuture<bool> OmniFocusTaskManager::markTaskComplete(const QString& taskID) {
    return m_bridge->markTaskComplete(taskID);
}

QFuture<bool> OmniFocusTaskManager::markTaskIncomplete(const QString& taskID) {
    return m_bridge->markTaskIncomplete(taskID);
}

QFuture<QString> OmniFocusTaskManager::createTask(const QString& name, const std::optional<QString>& note,
                                                  const std::optional<QDateTime>& dueDate,
                                                  const std::optional<QDateTime>& deferDate,
                                                  const std::optional<QString>& project, const QStringList& tags) {
    return m_bridge->createTask(name, note, dueDate, deferDate, project, tags);
}

QFuture<QList<ProjectInfo>> OmniFocusTaskManager::fetchAvailableProjects() {
    debug(QStringLiteral("📥 Fetching projects from OmniFocus"));
    return thenAtOnceOrOnPool(m_bridge->fetchAvailableProjects(), [](const QList<ProjectInfo>& projects) {
        debug(QStringLiteral("📋 Received %1 projects from AppleScript manager").arg(projects.size()));
        for (qsizetype i = 0; i < projects.size(); ++i) {
            const ProjectInfo& p = projects.at(i);
            // Passing all four texts in one arg() call replaces them in a single pass, so a
            // project name containing "%3" is not itself filled in.
            debug(QStringLiteral("  %1. '%2' (id: %3, active: %4)")
                      .arg(logging::argText(i + 1), p.name, logging::argText(p.id),
                           logging::argText(p.isActive ? QStringLiteral("true") : QStringLiteral("false"))));
        }
        return projects;
    });
}

QFuture<QList<TagInfo>> OmniFocusTaskManager::fetchAvailableTags() {
    debug(QStringLiteral("📥 Fetching tags from OmniFocus"));
    return thenAtOnceOrOnPool(m_bridge->fetchAvailableTags(), [](const QList<TagInfo>& tags) {
        debug(QStringLiteral("📋 Received %1 tags from AppleScript manager").arg(tags.size()));
        return tags;
    });
}

bool OmniFocusTaskManager::canHandle(const QString& taskID) const {
    // Works by exclusion and respects case: "task-7" is refused, but "mock-task-3F2A9C1E" is
    // accepted because the prefix is not at its start. An empty id is accepted too. A further
    // source with its own id prefix needs another test here.
    return !taskID.startsWith(QLatin1String("reminder_")) && !taskID.startsWith(QLatin1String("plaintext-")) &&
           !taskID.startsWith(QLatin1String("task-"));
}

bool OmniFocusTaskManager::checkPermissions() { return m_bridge->checkOmniFocusPermissions(); }

QFuture<bool> OmniFocusTaskManager::checkPermissionsAsync() { return m_bridge->checkOmniFocusPermissionsAsync(); }

QString OmniFocusTaskManager::getPermissionsGuidance() const { return m_bridge->getPermissionsGuidance(); }
