#pragma once

#include "core/app/ShellBoard.h"
#include "core/services/Loggable.h"

#include <QHash>
#include <QPointer>

class TaskRepository;

// The shell's board while the placement of tasks on the board is not wired
// in: it loads the tasks of the enabled sources through the repository,
// publishes the load's progress and outcome, and keeps the tasks. Nothing is
// selected, filtered or focused on it, and it exports nothing.
class RepositoryShellBoard : public ShellBoard, public Loggable<RepositoryShellBoard> {
    Q_OBJECT
public:
    explicit RepositoryShellBoard(TaskRepository* repository = nullptr, QObject* parent = nullptr);

    LoadingCase loadingCase() const override { return m_case; }
    QString loadingErrorDescription() const override { return m_errorDescription; }
    double loadingProgress() const override { return m_progress; }
    QString loadingStatusMessage() const override { return m_message; }
    void loadDataAsync() override;
    void updateTasks(const QList<WorkItemPtr>& tasks) override;
    QString debugDescription() const override;
    QList<WorkItemPtr> taskList() const override { return m_tasks; }
    int selectedTaskCount() const override { return 0; }
    bool isFilterActive() const override { return false; }
    bool isTaskFocusActive() const override { return false; }
    bool isTagSidebarVisible() const override { return false; }
    bool isWipGaugeEnabled() const override { return false; }
    int wipCount() override { return 0; }
    void checkWipThresholdsAfterMove() override {}
    ExportResult exportVisibleTasks() override { return {}; }
    ExportResult quickExportPlainTextTasks() override { return {}; }
    bool isBoardSearchVisible() const override { return m_searchVisible; }
    void presentBoardSearchOverlay() override;
    void dismissBoardSearchOverlay(bool clearQuery) override;

private:
    void setState(LoadingCase state, double progress, const QString& message);

    TaskRepository* m_repository;
    LoadingCase m_case = LoadingCase::notLoaded;
    QString m_errorDescription;
    double m_progress = 0;
    QString m_message;
    QList<WorkItemPtr> m_tasks;
    bool m_searchVisible = false;
    QString m_id;
};
