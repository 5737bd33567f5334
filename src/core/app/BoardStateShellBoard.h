#pragma once

#include "core/app/ShellBoard.h"
#include "core/services/Loggable.h"

#include <QPointer>

class BoardState;
class TaskRepository;

// The main window's board as the shell sees it: the application's
// BoardState, with its first load. The load fetches the tasks of the enabled
// sources through the repository and hands them to the board's placement,
// publishing the progress and the outcome on the board.
class BoardStateShellBoard : public ShellBoard, public Loggable<BoardStateShellBoard> {
    Q_OBJECT
public:
    explicit BoardStateShellBoard(TaskRepository* repository = nullptr, QObject* parent = nullptr);
    ~BoardStateShellBoard() override;

    BoardState& board() const { return *m_board; }

    LoadingCase loadingCase() const override;
    QString loadingErrorDescription() const override;
    double loadingProgress() const override;
    QString loadingStatusMessage() const override;
    void loadDataAsync() override;
    void updateTasks(const QList<WorkItemPtr>& tasks) override;
    QString debugDescription() const override;
    QList<WorkItemPtr> taskList() const override;
    int selectedTaskCount() const override;
    bool isFilterActive() const override;
    bool isTaskFocusActive() const override;
    bool isTagSidebarVisible() const override;
    bool isWipGaugeEnabled() const override;
    int wipCount() override;
    void checkWipThresholdsAfterMove() override;
    ExportResult exportVisibleTasks() override;
    ExportResult quickExportPlainTextTasks() override;
    bool isBoardSearchVisible() const override;
    void presentBoardSearchOverlay() override;
    void dismissBoardSearchOverlay(bool clearQuery) override;
    QObject* boardObject() override;

private:
    TaskRepository* m_repository;
    BoardState* m_board;
};
