#include "ui/app/AppScenes.h"

#include "core/app/BrevantApp.h"
#include "core/app/ToastManager.h"
#include "core/app/UpdateDialogPresenter.h"
#include "core/updates/Bundle.h"
#include "ui/app/MainWindow.h"
#include "ui/app/SettingsWindow.h"

#include <QMessageBox>

namespace {
// Plain message boxes for the outcomes of a check; the update screens bring
// their own dialogs.
class MessageBoxUpdateDialogs : public UpdateDialogPresenter {
public:
    explicit MessageBoxUpdateDialogs(QPointer<MainWindow> window) : m_window(window) {}
    void showCheckingProgress() override {}
    void showUpToDateAlert() override {
        show(QStringLiteral("You're up to date"),
             QStringLiteral("Brevant %1 is the newest version.").arg(Bundle::main().releaseVersionNumber()));
    }
    void showUpdateAvailableAlert(const SemVerVersion& current, const SemVerVersion& latest,
                                  const std::optional<QUrl>&) override {
        show(QStringLiteral("A new version is available"),
             QStringLiteral("Brevant %1 is available; you have %2.").arg(latest.description(), current.description()));
    }
    void showErrorToast(const UpdateError&) override {
        ToastManager::shared().show(QStringLiteral("Sorry, couldn't check for updates - please try later"),
                                    ToastManager::ToastStyle::warning);
    }

private:
    void show(const QString& title, const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, m_window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
    QPointer<MainWindow> m_window;
};
}  // namespace

AppScenes::AppScenes(BrevantApp& app, TaskRepository& repository, QObject* parent) : QObject(parent), m_app(app) {
    m_mainWindow = new MainWindow(app, repository);
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_mainWindow, &MainWindow::showSettingsRequested, this, &AppScenes::showSettings);
    m_updateDialogs = std::make_unique<MessageBoxUpdateDialogs>(m_mainWindow);
    app.setUpdatePresenter(m_updateDialogs.get());
}

AppScenes::~AppScenes() {
    m_app.setUpdatePresenter(nullptr);
    delete m_settings;
    delete m_mainWindow;
}

void AppScenes::showMainWindow() { m_mainWindow->show(); }

void AppScenes::showSettings() {
    if (!m_settings) m_settings = new SettingsWindow;
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}
