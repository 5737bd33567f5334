#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class WorkItem;
using WorkItemPtr = std::shared_ptr<WorkItem>;

// What the application shell needs of the main window's board: its loading
// state, its first load, the reload entry, and the few fields the window's
// toolbar, listeners and screen host read. The application wraps its
// BoardState in one of these; tests drive the shell with a board of their own.
class ShellBoard : public QObject {
    Q_OBJECT
public:
    enum class LoadingCase { notLoaded, loading, loaded, error };
    struct ExportResult {
        int count = 0;
        bool success = false;
    };

    using QObject::QObject;
    ~ShellBoard() override = default;

    virtual LoadingCase loadingCase() const = 0;
    // Set while loadingCase() is error.
    virtual QString loadingErrorDescription() const = 0;
    virtual double loadingProgress() const = 0;
    virtual QString loadingStatusMessage() const = 0;

    // Starts the board's own load (start-up, and the error screen's Retry);
    // returns at once.
    virtual void loadDataAsync() = 0;
    // Places a freshly fetched list of tasks.
    virtual void updateTasks(const QList<WorkItemPtr>& tasks) = 0;
    virtual QString debugDescription() const = 0;
    // The board's tasks, in its map's order.
    virtual QList<WorkItemPtr> taskList() const = 0;

    virtual int selectedTaskCount() const = 0;
    virtual bool isFilterActive() const = 0;
    virtual bool isTaskFocusActive() const = 0;
    virtual bool isTagSidebarVisible() const = 0;
    virtual bool isWipGaugeEnabled() const = 0;
    virtual int wipCount() = 0;
    // The check after a card moved: the WIP count before the move against
    // the count now, posting "WIPThresholdChanged" when a threshold is crossed.
    virtual void checkWipThresholdsAfterMove() = 0;

    virtual ExportResult exportVisibleTasks() = 0;
    virtual ExportResult quickExportPlainTextTasks() = 0;

    virtual bool isBoardSearchVisible() const = 0;
    virtual void presentBoardSearchOverlay() = 0;
    virtual void dismissBoardSearchOverlay(bool clearQuery) = 0;

    // The object the board's notifications carry ("swimLaneWIPCountsChanged").
    virtual QObject* boardObject() { return this; }

signals:
    void loadingStateChanged();
    void loadingProgressChanged();
    // Selection, filters, focus mode, sidebar, WIP gauge or search visibility changed.
    void displayStateChanged();
};
