#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class BoardErrorView;
class BoardLoadingView;
class BoardState;
class MainWindowListeners;
class QDialog;
class QStackedWidget;
class TaskListView;
class TaskListViewModel;
class TaskRepository;
class ViewModeSidebar;

// The main window's content: the loading screen, the error screen or the
// loaded board (the view-mode rail beside the screen host), chosen from the
// board's loading state. While loaded it holds the window's command
// listeners; the three sheets (quick entry, import, export) are presented
// over every state.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { loading, error, loaded };
    enum class Sheet { quickTaskEntry, taskImport, taskExport };

    ContentView(TaskListViewModel& viewModel, TaskRepository& repository, QWidget* parent = nullptr);
    ~ContentView() override;

    Screen currentScreen() const { return m_screen; }
    bool isLoaded() const { return m_screen == Screen::loaded; }
    BoardLoadingView* loadingView() const { return m_loadingView; }
    BoardErrorView* errorView() const { return m_errorView; }
    TaskListView* taskListView() const { return m_taskListView; }
    ViewModeSidebar* viewModeSidebar() const { return m_sidebar; }
    // Whether the rail is shown: not while the repository loads, nor while
    // the permission help or an error is shown.
    bool shouldShowViewModeSidebar() const;

    bool isSheetShowing(Sheet sheet) const;
    QDialog* sheet(Sheet sheet) const;
    void showSheet(Sheet sheet);

    // The window's accessibility value: "Task management interface with <mode> view".
    QString accessibilityValue() const;

signals:
    void screenChanged(ContentView::Screen screen);

private:
    void syncScreen();
    void syncSidebar();
    void buildLoadedContent();
    void prepareLoadedContent();
    void layOutOffScreen(const QRegion& drawn);
    void enterLoaded();
    void leaveLoaded();

    TaskListViewModel& m_viewModel;
    TaskRepository& m_repository;
    BoardState& m_board;
    QStackedWidget* m_stack;
    BoardLoadingView* m_loadingView;
    BoardErrorView* m_errorView;
    QWidget* m_loaded = nullptr;
    ViewModeSidebar* m_sidebar = nullptr;
    TaskListView* m_taskListView = nullptr;
    std::unique_ptr<MainWindowListeners> m_listeners;
    QPointer<QDialog> m_sheets[3];
    Screen m_screen = Screen::loading;
};
