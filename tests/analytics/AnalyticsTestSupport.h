/*
 * Gives the analytics tests their raw material: UTC times from text, finished or open tasks of
 * three models, and a source whose next answer is scripted. A test first sets the outcome with
 * answer(), failWith() or deferAnswers(), then lets the code under test call
 * fetchCompletedTasks(), and afterwards reads the recorded calls and windows. Deferred fetches
 * wait in a list until fulfil() completes them one by one.
 */
#pragma once

#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"
#include "core/sources/TaskManagerProtocol.h"
#include "support/NullTaskSource.h"

#include <QPromise>

#include <memory>

// The trailing Z in the text makes the result UTC; text that does not parse gives an invalid
// QDateTime.
inline QDateTime utcAt(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

enum class Model { omniFocus, reminder, plainText };

// A task of the given model; only the fields analytics reads are set.
inline std::shared_ptr<WorkItem> makeTask(Model model, const QString& id, const OptionalDate& completed,
                                          bool isComplete = true,
                                          const QDateTime& created = utcAt("2025-01-01T00:00:00Z")) {
    switch (model) {
    case Model::omniFocus:
        return std::make_shared<OmniFocusTask>(id, id, std::nullopt, std::nullopt, completed, created, created, false,
                                               nullptr, nullptr, isComplete, false, std::nullopt, std::nullopt,
                                               std::nullopt);
    case Model::reminder:
        // The task's own id gets a prefix: "a" becomes "reminder_a", and expected id lists must
        // use that form. Plain-text tasks use "plaintext-" with a hyphen, and OmniFocus tasks keep
        // the bare id.
        return std::make_shared<ReminderWorkItem>("reminder_" + id, id, std::nullopt, std::nullopt, completed, created,
                                                  std::nullopt, false, nullptr, nullptr, isComplete, false,
                                                  std::nullopt, std::nullopt, std::nullopt, 0, "Inbox", id);
    case Model::plainText:
        return std::make_shared<PlainTextWorkItem>("plaintext-" + id, id, std::nullopt, std::nullopt, completed,
                                                   created, std::nullopt, false, nullptr, nullptr, isComplete, false,
                                                   std::nullopt, std::nullopt, std::nullopt, QStringList{},
                                                   std::nullopt);
    }
    return nullptr;
}

// A task source whose completed-task answers the test decides: a list, a
// failure, or a promise the test fulfils later.
class FakeCompletedSource : public NullTaskSource {
public:
    explicit FakeCompletedSource(QString name) : NullTaskSource(std::move(name)) {}

    // Replaces any earlier script: a pending failure or deferral is cleared, so the next fetch
    // succeeds at once with these tasks.
    void answer(QList<WorkItemPtr> tasks) {
        m_tasks = std::move(tasks);
        m_failure.reset();
        m_deferred = false;
    }
    // Stays in force until answer() clears it, and wins over deferAnswers(), since the fetch tests
    // for a failure first.
    void failWith(const QString& message) { m_failure = message; }
    // Later answers come through fulfil() / rejectPending().
    void deferAnswers() { m_deferred = true; }
    // Completes the oldest waiting fetch, so at least one must be pending: front() on an empty
    // vector is undefined. The promise leaves the list before it finishes, so a continuation that
    // runs at once already sees the lower pendingCount().
    void fulfil(const QList<WorkItemPtr>& tasks) {
        auto promise = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        promise->addResult(tasks);
        promise->finish();
    }
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

    int calls = 0;
    QList<int> windows;

    QFuture<WorkItemList> fetchCompletedTasks(int lookbackDays) override {
        // Counting comes before the outcome is chosen, so failed and deferred fetches are recorded
        // too.
        ++calls;
        windows.append(lookbackDays);
        if (m_failure) return failedFuture<WorkItemList>(AppError("FakeSourceError", 1, *m_failure));
        if (m_deferred) {
            auto promise = std::make_unique<QPromise<WorkItemList>>();
            promise->start();
            QFuture<WorkItemList> future = promise->future();
            // The future was taken first because the promise is moved away here; the source owns
            // it until fulfil().
            m_pending.push_back(std::move(promise));
            return future;
        }
        return readyFuture(m_tasks);
    }

private:
    QList<WorkItemPtr> m_tasks;
    std::optional<QString> m_failure;
    bool m_deferred = false;
    std::vector<std::unique_ptr<QPromise<WorkItemList>>> m_pending;
};
