/*
 * Creates the main window at once and the settings window on first request, and lends the update
 * dialogs to the app for as long as this object lives.
 */
#include "ui/app/AppScenes.h"

#include "core/app/BrevantApp.h"
#include "core/board/BoardState.h"
#include "ui/app/MainWindow.h"
#include "ui/app/SettingsWindow.h"
#include "ui/common/ScrollAreaAccessible.h"
#include "ui/updates/UpdateDialogs.h"

AppScenes::AppScenes(BrevantApp& app, TaskRepository& repository, QObject* parent) : QObject(parent), m_app(app) {
    // Before any window exists: interfaces are made once per widget and kept.
    useCheckedScrollAreaAccessible();
    m_mainWindow = new MainWindow(app, repository);
    // Closing only hides the main window, so showMainWindow can show the same one again.
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_mainWindow, &MainWindow::showSettingsRequested, this, &AppScenes::showSettings);
    m_updateDialogs = std::make_unique<UpdateDialogs>();
    app.setUpdatePresenter(m_updateDialogs.get());
}

AppScenes::~AppScenes() {
    // The app was given a bare pointer, so it is cleared before the dialogs are destroyed with the
    // members.
    m_app.setUpdatePresenter(nullptr);
    delete m_settings;
    delete m_mainWindow;
}

void AppScenes::showMainWindow() { m_mainWindow->show(); }

void AppScenes::showSettings() {
    // The QPointer turns null if the window is destroyed, and a new one is then made.
    if (!m_settings) m_settings = new SettingsWindow(&m_app.board());
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}
