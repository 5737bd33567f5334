#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class BrevantApp;
#include "ui/app/MainWindow.h"
#include "ui/app/SettingsWindow.h"
class TaskRepository;
class UpdateDialogs;

// The application's windows over its state: the main window and the
// settings window, the update-check dialogs, and the sound player.
class AppScenes : public QObject {
    Q_OBJECT
public:
    AppScenes(BrevantApp& app, TaskRepository& repository, QObject* parent = nullptr);
    ~AppScenes() override;

    MainWindow* mainWindow() const { return m_mainWindow; }
    void showMainWindow();
    void showSettings();

private:
    BrevantApp& m_app;
    QPointer<MainWindow> m_mainWindow;
    QPointer<SettingsWindow> m_settings;
    std::unique_ptr<UpdateDialogs> m_updateDialogs;
};
