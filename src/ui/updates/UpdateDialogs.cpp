#include "ui/updates/UpdateDialogs.h"

#include "core/services/ToastManager.h"
#include "core/updates/UpdateService.h"
#include "platform/Workspace.h"
#include "ui/updates/UpdateAvailableView.h"
#include "ui/updates/UpdateProgressView.h"
#include "ui/updates/UpdateUpToDateView.h"
#include "ui/updates/UpdateDialogWindow.h"
#include "ui/updates/WebAddress.h"

#include <QPushButton>
#include <QThread>

UpdateDialogs::UpdateDialogs(QObject* parent) : QObject(parent) {}

UpdateDialogs::~UpdateDialogs() { delete m_currentWindow.data(); }

bool UpdateDialogs::deferToMainThread(std::function<void()> step) {
    if (QThread::currentThread() == thread()) return false;
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
    return true;
}

void UpdateDialogs::setState(const UpdateDialogState& state) {
    m_state = state;
    emit stateChanged(m_state);
}

void UpdateDialogs::showCheckingProgress() {
    if (deferToMainThread([this] { showCheckingProgress(); })) return;
    debug(QStringLiteral("Showing update check progress dialog"));
    // A dialog still open is closed first; a check whose progress window this
    // replaces is given up, the new one answers the same question.
    if (m_currentWindow && m_currentWindow->kind() == UpdateDialogWindow::Kind::progress)
        m_currentWindow->check().cancel();
    dismissCurrentSheet();
    setState(UpdateDialogState::checking());

    auto* view = new UpdateProgressView;
    auto* window = new UpdateDialogWindow(UpdateDialogWindow::Kind::progress, view);
    // Named in the window list and task bar as well as to screen readers.
    window->setWindowTitle(tr("Checking for Updates"));
    window->setAccessibleName(tr("Checking for Updates..."));
    window->setAccessibleDescription(tr("Brevant is checking for new versions"));
    window->setCancelButton(view->cancelButton());
    QPointer<UpdateDialogWindow> own(window);
    connect(view, &UpdateProgressView::cancelRequested, this, [this, own] { cancelUpdateCheck(own); });
    present(window);
}

void UpdateDialogs::trackCheck(const UpdateCheck& check) {
    if (deferToMainThread([this, check] { trackCheck(check); })) return;
    // A check that already answered (or never started) has nothing to stop.
    if (check.isFinished() || !m_currentWindow) return;
    if (m_currentWindow->kind() != UpdateDialogWindow::Kind::progress || m_currentWindow->check().isValid()) return;
    m_currentWindow->setCheck(check);
}

void UpdateDialogs::cancelUpdateCheck(UpdateDialogWindow* window) {
    if (!window) return;
    debug(QStringLiteral("Update check cancelled by user"));
    // The request stops and its result is dropped: nothing opens after Cancel.
    window->check().cancel();
    if (window == m_currentWindow) setState(UpdateDialogState::idle());
    dismiss(window);
}

void UpdateDialogs::showUpToDateAlert() {
    if (deferToMainThread([this] { showUpToDateAlert(); })) return;
    dismissCurrentSheet();
    debug(QStringLiteral("Showing up-to-date dialog"));
    setState(UpdateDialogState::showing(UpdateCheckResult::upToDate()));

    auto* view = new UpdateUpToDateView;
    auto* window = new UpdateDialogWindow(UpdateDialogWindow::Kind::upToDate, view);
    // Named in the window list and task bar as well as to screen readers.
    window->setWindowTitle(tr("Brevant is Up to Date"));
    window->setAccessibleName(tr("Brevant is Up to Date!"));
    window->setAccessibleDescription(tr("You're running the latest version of Brevant."));
    window->setDefaultButton(view->okButton());
    QPointer<UpdateDialogWindow> own(window);
    connect(view, &UpdateUpToDateView::dismissRequested, this, [this, own] { dismiss(own); });
    present(window);
}

void UpdateDialogs::showUpdateAvailableAlert(const SemVerVersion& current, const SemVerVersion& latest,
                                             const std::optional<QUrl>& notesUrl) {
    if (deferToMainThread([this, current, latest, notesUrl] { showUpdateAvailableAlert(current, latest, notesUrl); }))
        return;
    dismissCurrentSheet();
    debug(QStringLiteral("Showing update available dialog: ") + current.versionString() + QStringLiteral(" (build ") +
          QString::number(current.build()) + QStringLiteral(")") + QStringLiteral(" -> ") + latest.versionString() +
          QStringLiteral(" (build ") + QString::number(latest.build()) + QStringLiteral(")"));
    // Only a web address is ever opened from downloaded data.
    const std::optional<QUrl> notes =
        notesUrl && isWebAddress(*notesUrl) ? notesUrl : std::nullopt;
    setState(UpdateDialogState::showing(UpdateCheckResult::updateAvailable(current, latest, notes)));

    auto* view = new UpdateAvailableView(current, latest, notes);
    auto* window = new UpdateDialogWindow(UpdateDialogWindow::Kind::updateAvailable, view);
    // Named in the window list and task bar as well as to screen readers.
    window->setWindowTitle(tr("Update Available"));
    window->setAccessibleName(tr("Update Available"));
    window->setAccessibleDescription(tr("Brevant ") + UpdateAvailableView::versionText(latest) +
                                     tr(" is now available."));
    window->setDefaultButton(view->openWebsiteButton());
    window->setCancelButton(view->notNowButton());
    QPointer<UpdateDialogWindow> own(window);
    connect(view, &UpdateAvailableView::openWebsiteRequested, this, [this, own] {
        UpdateService::shared().openUpdateWebsite();
        dismiss(own);
    });
    connect(view, &UpdateAvailableView::viewReleaseNotesRequested, this, [this, own, notes] {
        if (notes) Workspace::shared().openUrl(*notes);
        dismiss(own);
    });
    connect(view, &UpdateAvailableView::dismissRequested, this, [this, own] { dismiss(own); });
    present(window);
}

void UpdateDialogs::showErrorToast(const UpdateError& error) {
    if (deferToMainThread([this, error] { showErrorToast(error); })) return;
    dismissCurrentSheet();
    debug(QStringLiteral("Showing error toast: ") + error.message());
    setState(UpdateDialogState::showing(UpdateCheckResult::failure(error)));
    // The reason stays in the log; the toast only says the check failed.
    ToastManager::shared().show(errorToastMessage, ToastManager::ToastStyle::warning, 3.0, true, false,
                                Announcer::Priority::High);
}

void UpdateDialogs::present(UpdateDialogWindow* window) {
    window->centreOnScreen();
    window->show();
    window->raise();
    window->activateWindow();
    m_currentWindow = window;
}

void UpdateDialogs::dismissCurrentSheet() {
    if (m_currentWindow) {
        debug(QStringLiteral("Dismissing current dialog window"));
        m_currentWindow->close();
        m_currentWindow = nullptr;
    }
    if (m_state.kind() == UpdateDialogState::Kind::checking) setState(UpdateDialogState::idle());
}

void UpdateDialogs::dismiss(UpdateDialogWindow* window) {
    if (!window) return;
    if (window == m_currentWindow) {
        dismissCurrentSheet();
        return;
    }
    // An older window closes itself and leaves the newer one and the state alone.
    window->close();
}
