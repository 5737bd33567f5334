#pragma once

#include "core/omnifocus/AppleScriptManagerProtocol.h"
#include "core/services/Loggable.h"

#include <QString>
#include <QStringList>

#include <optional>

// The test double of the script bridge: fixed sample tasks, a dozen
// generated completed tasks, fixed projects and tags, and success for every
// change without remembering it. Runs no script and never touches OmniFocus.
class MockAppleScriptManagerProxy : public AppleScriptManagerProtocol,
                                    public Loggable<MockAppleScriptManagerProxy> {
public:
    // A list of text items, numbered from 1, standing for the list in which
    // the sample lines travel.
    class Descriptor {
    public:
        void insert(const QString& text, int index) { m_items.insert(index - 1, text); }
        int numberOfItems() const { return int(m_items.size()); }
        // The item's text; nothing outside 1...numberOfItems.
        std::optional<QString> stringValueAt(int index) const;

    private:
        QStringList m_items;
    };

    MockAppleScriptManagerProxy();
    static MockAppleScriptManagerProxy& shared();

    // Named in the log only; the embedded sample is what is served.
    QString testTasksFilePath() const { return m_testTasksFilePath; }
    // The embedded sample: 15 lines of 13 "|||"-separated positions.
    static const QString sampleTasks;

    QFuture<void> fetchDueSoonMeans() override;
    QFuture<OmniFocusTaskList> fetchTasks() override;
    QFuture<OmniFocusTaskList> fetchCompletedTasks(int lookbackDays) override;
    QFuture<bool> setTaskName(const QString& taskID, const QString& name) override;
    QFuture<bool> flagTask(const QString& taskID, bool flagged) override;
    QFuture<bool> markTaskComplete(const QString& taskID) override;
    QFuture<bool> markTaskIncomplete(const QString& taskID) override;
    // Answers "mock-task-" and 8 upper-case hex digits after 0.3 s on the shared scheduler.
    QFuture<QString> createTask(const QString& name, const std::optional<QString>& note,
                                const std::optional<QDateTime>& dueDate, const std::optional<QDateTime>& deferDate,
                                const std::optional<QString>& project, const QStringList& tags) override;
    QFuture<QList<ProjectInfo>> fetchAvailableProjects() override;
    QFuture<QList<TagInfo>> fetchAvailableTags() override;
    QString getPermissionsGuidance() const override;
    bool checkOmniFocusPermissions() const override { return true; }

    // One text item per non-empty line, in order.
    static Descriptor createMockDescriptorFromFileContents(const QString& contents);
    // One task per well-formed item, in item order.
    static OmniFocusTaskList createTasksFromAppleScriptData(const std::optional<Descriptor>& descriptor);
    // Full date and time with seconds in the current locale, as the sample
    // writes them ("Thursday, 8 May 2025 at 07:18:08" in British English).
    static QString sampleDateFormat();

private:
    QString m_testTasksFilePath;
};
