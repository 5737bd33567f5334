#pragma once

#include "core/services/Loggable.h"

#include <QObject>
#include <QPointer>

#include <functional>

#include "core/app/TaskListViewModel.h"

// The main window's listeners while it shows the loaded board: refresh,
// redraws after settings changes, the view-mode shortcuts, the sheets and
// quick exports, and the WIP check after a move. They subscribe when made and
// stop when destroyed, so nothing is heard during the loading or error screen.
class MainWindowListeners : public QObject, public Loggable<MainWindowListeners> {
    Q_OBJECT
public:
    struct Sheets {
        std::function<void()> showQuickTaskEntry;
        std::function<void()> showTaskImport;
        std::function<void()> showTaskExport;
    };

    MainWindowListeners(TaskListViewModel& viewModel, Sheets sheets, QObject* parent = nullptr);
    ~MainWindowListeners() override;

    bool isPlainTextEnabled() const { return m_isPlainTextEnabled; }

    static QString plainTextDisabledMessage() { return QStringLiteral("Plain text tasks are disabled in settings"); }

private:
    void listen(const QString& name, std::function<void(const struct Notification&)> handler);
    void startRedraw();
    void showPlainTextWarning();
    void handleQuickExportVisibleTasks();
    void handleQuickExportPlainTextTasks();

    QPointer<TaskListViewModel> m_viewModel;
    Sheets m_sheets;
    bool m_isPlainTextEnabled;
};
