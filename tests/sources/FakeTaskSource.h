/*
 * Answers fetches and reloads from public fields that a test sets, and counts the calls. Both go
 * through answer(), which replies at once or, when `deferred` is set, queues an open promise that
 * the test ends later in the order it chooses.
 */
#pragma once

#include "core/model/BaseWorkItem.h"
#include "core/services/AppError.h"
#include "core/sources/ReloadableTaskSource.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerProtocol.h"
#include "support/NullTaskSource.h"

#include <QList>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

// A task source whose answers a test decides: its name, permission, tasks,
// failures, and (when `deferred`) the moment and way each fetch ends.
class FakeTaskSource : public NullTaskSource, public ReloadableTaskSource {
public:
    // The ids begin with the source's name, as canHandle() requires: a source "A" with 2 tasks
    // holds "A-0" and "A-1".
    explicit FakeTaskSource(QString name, int taskCount = 0) : NullTaskSource(std::move(name)) {
        for (int i = 0; i < taskCount; ++i) tasks.append(makeTask(m_name + QStringLiteral("-%1").arg(i)));
    }

    static WorkItemPtr makeTask(const QString& id) {
        return std::make_shared<BaseWorkItem>(id, id, std::nullopt, std::nullopt, std::nullopt,
                                              QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                              ProjectPtr(), TagPtr(), false, false, std::nullopt, std::nullopt,
                                              std::nullopt, QStringList(), std::nullopt);
    }

    WorkItemList tasks;
    // Changes nothing but the reply of checkPermissions(); a fetch still delivers its tasks when
    // this is false.
    bool permitted = true;
    std::optional<AppError> dueSoonError;
    // Takes precedence over `tasks`. A deferred fetch looks at both when it is finished, so a test
    // can still change its outcome while it is open.
    std::optional<AppError> fetchError;
    bool deferred = false;
    int fetchCalls = 0;
    int reloadCalls = 0;
    int dueSoonCalls = 0;
    int permissionChecks = 0;

    // Finishes the oldest deferred fetch still open.
    void finish() {
        if (!m_pending.isEmpty()) answer(*m_pending.takeFirst());
    }
    // Finishes the newest deferred fetch still open.
    void finishNewest() {
        if (!m_pending.isEmpty()) answer(*m_pending.takeLast());
    }
    // Ends the oldest deferred fetch still open cancelled, as a fetch ends
    // that its source dropped.
    void cancelOldest() {
        if (m_pending.isEmpty()) return;
        // The local pointer keeps the promise alive after it has left the list, until it is
        // cancelled and finished.
        const std::shared_ptr<QPromise<WorkItemList>> fetch = m_pending.takeFirst();
        fetch->future().cancel();
        fetch->finish();
    }
    qsizetype openFetches() const { return m_pending.size(); }

    QFuture<WorkItemList> fetchTasks() override {
        ++fetchCalls;
        return answer();
    }
    QFuture<WorkItemList> forceReloadTasks() override {
        ++reloadCalls;
        return answer();
    }
    // Keeps what it is told to tell, so a test can tell it later.
    QFuture<WorkItemList> forceReloadTasksTelling(const std::function<void(double)>& progress) override {
        told = progress;
        return forceReloadTasks();
    }
    // Empty until forceReloadTasksTelling() has been called, and replaced by each further call.
    // The fake never calls it itself.
    std::function<void(double)> told;
    QFuture<void> fetchDueSoonSettings() override {
        ++dueSoonCalls;
        // Answers at once even when `deferred` is set, so it never adds to openFetches().
        if (dueSoonError) return failedFuture<void>(*dueSoonError);
        return readyFuture();
    }
    bool canHandle(const QString& taskID) const override { return taskID.startsWith(m_name); }
    bool checkPermissions() override {
        ++permissionChecks;
        return permitted;
    }
    QString getPermissionsGuidance() const override { return m_name + QStringLiteral(" needs access"); }

private:
    QFuture<WorkItemList> answer() {
        if (deferred) {
            auto fetch = std::make_shared<QPromise<WorkItemList>>();
            fetch->start();
            // The list has to own the promise: a QPromise destroyed unfinished cancels its future,
            // and the fetch would end before the test decides.
            m_pending.append(fetch);
            return fetch->future();
        }
        if (fetchError) return failedFuture<WorkItemList>(*fetchError);
        return readyFuture(tasks);
    }
    // Ends a deferred fetch. The caller has already taken it off the list, so it cannot be
    // finished twice.
    void answer(QPromise<WorkItemList>& fetch) const {
        if (fetchError)
            fetch.setException(std::make_exception_ptr(*fetchError));
        else
            fetch.addResult(tasks);
        fetch.finish();
    }

    QList<std::shared_ptr<QPromise<WorkItemList>>> m_pending;
};
