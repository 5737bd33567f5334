#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

class AppMenus;
class BrevantApp;
class ContentView;
class QuitSaveDialog;
#include <QDialog>
class QToolBar;
class QWidget;
class SavingBadge;
class TaskRepository;
class ToastOverlay;
class ToolbarIconButton;
class WIPGaugeView;

// The main window: the content view with its toast overlay, the menus, and
// the toolbar (filter sidebar, refresh, focus, WIP gauge, donation), which
// is shown only while the board is loaded. At least 800 × 600; opens at
// 1000 × 700, centred.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(BrevantApp& app, TaskRepository& repository, QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* contentView() const { return m_content; }
    AppMenus* menus() const { return m_menus; }
    QToolBar* toolbar() const { return m_toolbar; }
    ToolbarIconButton* filterSidebarButton() const { return m_filterButton; }
    ToolbarIconButton* refreshButton() const { return m_refreshButton; }
    ToolbarIconButton* focusButton() const { return m_focusButton; }
    ToolbarIconButton* donateButton() const { return m_donateButton; }
    WIPGaugeView* wipGauge() const { return m_wipGauge; }
    ToastOverlay* toastOverlay() const { return m_toast; }
    SavingBadge* savingBadge() const { return m_savingBadge; }
    QDialog* firstRunSheet() const { return m_firstRun; }

    // The filter button's screen-reader value: collapsed, expanded with or
    // without active filters.
    QString sidebarAccessibilityValue() const;

    // Quits (Quit Brevant, closing the window) once the card places not
    // saved yet are written; a save that takes longer shows a window that
    // says what it waits for, with Wait and Quit Now.
    void requestQuit();
    // Quits at once, as the session ends: nothing waits for another
    // program's lock, and what is not written yet is kept beside the
    // database as the database closes.
    void quitAtSessionEnd();
    QuitSaveDialog* quitSaveDialog() const;
    // What quitting does once nothing holds it back; QApplication::quit unless set.
    void setQuitHandler(std::function<void()> quit) { m_quitHandler = std::move(quit); }

    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 700;

signals:
    void showSettingsRequested();
    // A quit waits for the board's places to be saved (true), or no longer does.
    void finishingSaveChanged(bool finishing);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void syncToolbar();
    void syncFirstRun(bool show);

    BrevantApp& m_app;
    TaskRepository& m_repository;
    ContentView* m_content;
    AppMenus* m_menus;
    QToolBar* m_toolbar = nullptr;
    ToolbarIconButton* m_filterButton = nullptr;
    QWidget* m_filterIndicator = nullptr;
    ToolbarIconButton* m_refreshButton = nullptr;
    ToolbarIconButton* m_focusButton = nullptr;
    QAction* m_focusAction = nullptr;
    WIPGaugeView* m_wipGauge = nullptr;
    QAction* m_wipAction = nullptr;
    ToolbarIconButton* m_donateButton = nullptr;
    ToastOverlay* m_toast = nullptr;
    SavingBadge* m_savingBadge = nullptr;
    QPointer<QDialog> m_firstRun;
    QPointer<QuitSaveDialog> m_quitSave;
    std::function<void()> m_quitHandler;
    bool m_quitAllowed = false;
    bool m_preferencesNoticeShown = false;
};
