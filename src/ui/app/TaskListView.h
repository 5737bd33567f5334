#pragma once

#include "core/app/ViewMode.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class LoadingView;
class PrioritizeView;
class QLabel;
class QPushButton;
class QStackedWidget;
class TaskListViewModel;
class TaskRepository;

// The window's content area: the repository's load progress, the permission
// help, the load error with Retry, or the screen of the current view mode, in
// that order of precedence. It also opens the board search on
// "BoardSearchToggled" (only in the Visualize mode) and hides it when the
// window leaves that mode.
class TaskListView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { loading, permissions, error, mode };

    // How long after the board's first load has put its cards up the names
    // the Prioritize screen would show are measured ahead, off the main
    // thread, when that screen has not been built by then.
    static constexpr qint64 prioritizeNamesAheadMs = 300;

    TaskListView(TaskListViewModel& viewModel, TaskRepository& repository, QWidget* parent = nullptr);
    ~TaskListView() override;

    Screen currentScreen() const { return m_screen; }
    QWidget* currentWidget() const;
    // The screen of a mode; null until that mode is first shown.
    QWidget* modeScreen(ViewMode mode) const { return m_modeScreens.value(mode); }
    // Puts a mode's screen in place of the one it had (the host owns it).
    void setModeScreen(ViewMode mode, QWidget* screen);

    LoadingView* loadingView() const { return m_loading; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* errorMessageLabel() const { return m_errorMessage; }
    // Null until the permission help has first been shown.
    QPushButton* permissionsCloseButton() const { return m_permissionsClose; }

    // The error state's Retry.
    void retry();
    // The permission help's Close: reload, then say so.
    void closePermissionsHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A fresh screen for a mode shown anew, over the application's board.
    void showNewModeScreen(ViewMode mode);
    // Builds the Prioritize screen out of sight once the window has painted
    // the loaded board, in two turns of the event loop, so its first opening
    // only shows it; the board's search panel is built so on the turn after.
    void buildPrioritizeAheadAfterPaint();
    void buildErrorView();
    void buildPermissionsView();
    void update();
    void viewModeChanged(ViewMode mode);
    // Shows a page of the stack; a load's progress page keeps the keyboard
    // off every widget while it shows, and the keyboard then comes back once,
    // straight to where it was.
    void showPage(QWidget* page);
    void returnKeyboardAfterLoad(QWidget* page);
    // A screen just shown takes the keyboard, which nothing holds: the board
    // on its card, another screen its own focus or first Tab stop.
    void giveKeyboardTo(QWidget* page);

    TaskListViewModel& m_viewModel;
    TaskRepository& m_repository;
    QStackedWidget* m_stack;
    LoadingView* m_loading;
    QWidget* m_permissions = nullptr;
    QPushButton* m_permissionsClose = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorMessage = nullptr;
    QPushButton* m_retry = nullptr;
    QHash<ViewMode, QWidget*> m_modeScreens;
    Screen m_screen = Screen::mode;
    // Decided as a load begins: whether it keeps the screen shown before it.
    std::optional<bool> m_refreshKeepsScreen;
    // Where the keyboard was as a load's progress took the screen's place.
    bool m_keyboardKeptForLoad = false;
    QPointer<QWidget> m_keyboardBeforeLoad;
    ViewMode m_lastMode;
    QMetaObject::Connection m_afterFirstLoad;
    // The Prioritize screen built in idle time after the board's first
    // paint, not yet shown; it becomes the mode's screen when first opened.
    QPointer<PrioritizeView> m_prioritizeAhead;
    QObject* m_firstPaintWatch = nullptr;
};
