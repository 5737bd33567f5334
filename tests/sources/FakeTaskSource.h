#pragma once

#include "core/model/BaseWorkItem.h"
#include "core/services/AppError.h"
#include "core/sources/ReloadableTaskSource.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerProtocol.h"
#include "support/NullTaskSource.h"

#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

// A task source whose answers a test decides: its name, permission, tasks,
// failures, and (when `deferred`) the moment its fetch finishes.
class FakeTaskSource : public NullTaskSource, public ReloadableTaskSource {
public:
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
    bool permitted = true;
    std::optional<AppError> dueSoonError;
    std::optional<AppError> fetchError;
    bool deferred = false;
    int fetchCalls = 0;
    int reloadCalls = 0;
    int dueSoonCalls = 0;
    int permissionChecks = 0;

    // Finishes a deferred fetch.
    void finish() {
        if (!m_pending) return;
        if (fetchError) m_pending->setException(std::make_exception_ptr(*fetchError));
        else m_pending->addResult(tasks);
        m_pending->finish();
        m_pending.reset();
    }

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
    std::function<void(double)> told;
    QFuture<void> fetchDueSoonSettings() override {
        ++dueSoonCalls;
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
            m_pending = std::make_shared<QPromise<WorkItemList>>();
            m_pending->start();
            return m_pending->future();
        }
        if (fetchError) return failedFuture<WorkItemList>(*fetchError);
        return readyFuture(tasks);
    }

    std::shared_ptr<QPromise<WorkItemList>> m_pending;
};
