#include "core/app/BrevantApp.h"

#include "core/app/FeedbackService.h"
#include "core/app/SoundManager.h"
#include "core/app/TaskListViewModel.h"
#include "core/app/TimeManager.h"
#include "core/app/UpdateDialogPresenter.h"
#include "core/board/BoardLoadingState.h"
#include "core/board/BoardState.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskRepository.h"
#include "core/updates/Bundle.h"
#include "core/updates/UpdateService.h"
#include "platform/HeapGrowth.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {
// Without dialogs installed: the failure toast, and log lines for the rest.
class LoggingUpdatePresenter : public UpdateDialogPresenter, public Loggable<LoggingUpdatePresenter> {
public:
    void showCheckingProgress() override { info(QStringLiteral("Checking for updates...")); }
    void showUpToDateAlert() override { info(QStringLiteral("Brevant is up to date")); }
    void showUpdateAvailableAlert(const SemVerVersion&, const SemVerVersion& latest,
                                  const std::optional<QUrl>&) override {
        info(QStringLiteral("A new version is available: ") + latest.description());
    }
    void showErrorToast(const UpdateError&) override {
        ToastManager::shared().show(QStringLiteral("Sorry, couldn't check for updates - please try later"),
                                    ToastManager::ToastStyle::warning);
    }
};
}  // namespace

BrevantApp::BrevantApp(TaskRepository* repository, QObject* parent, StartBanner banner) : QObject(parent) {
    // The minute clock is made when first read (timeManager()).
    // Sources and keyboard preferences.
    m_taskSourceConfiguration = TaskManagerFactory::getTaskSourceConfiguration();
    m_showFirstRun = false;
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == Preferences::enableSpaceToMoveNext.name() || key == Preferences::enableCmdShiftEnterToComplete.name())
            emit keyboardPreferencesChanged();
    });
    // A setting that cannot be saved takes effect for this run only: the user
    // hears it once, also when a save failed before this point.
    connect(&UserDefaults::standard(), &UserDefaults::saveFailed, this,
            [this](const QString& reason) { tellPreferencesNotSaved(reason); });
    if (const std::optional<QString> reason = UserDefaults::standard().saveProblem()) tellPreferencesNotSaved(*reason);
    // The model container.
    QString containerError;
    if (!m_modelContainer.open(&containerError)) {
        const QByteArray line = (QStringLiteral("Could not create ModelContainer: ") + containerError).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        std::exit(1);
    }
    // The start banner: its first line makes the logging service and the
    // file log. The program writes it before the database opens, so that it
    // leads the run's log.
    if (banner == StartBanner::write) writeStartBanner(Bundle::main());
    // The board. The database is opened and migrated before any window exists.
    PersistenceManager::shared();
    m_board = new BoardState({}, this);
    // A completed move, and focus mode switching on or off, is heard through
    // the sound manager.
    BoardState::setMoveFeedback([](BoardState::MoveSound sound, const QString& announcement) {
        SoundManager::SoundType type = SoundManager::SoundType::columnMove;
        if (sound == BoardState::MoveSound::swimlaneMove) type = SoundManager::SoundType::swimlaneMove;
        if (sound == BoardState::MoveSound::completion) type = SoundManager::SoundType::completion;
        if (sound == BoardState::MoveSound::taskFocus) type = SoundManager::SoundType::taskFocus;
        SoundManager::shared().playSound(type, announcement);
    });
    // The sounds load once the first load has put its screen up, cards or
    // error, and that screen has been drawn: none plays before, and opening
    // the sound device stays out of the way of the first frames. A sound
    // asked for sooner loads them at once.
    m_soundsAfterFirstLoad = connect(m_board, &BoardState::loadingStateChanged, this, [this] {
        const BoardLoadingState::Case state = m_board->loadingState().kind();
        if (state != BoardLoadingState::Case::loaded && state != BoardLoadingState::Case::error) return;
        disconnect(m_soundsAfterFirstLoad);
        Scheduler::shared().schedule(soundsAfterFirstLoadMs, this, [] { SoundManager::shared().prepareSounds(); });
        // The heap, grown ahead for the start, goes back to the usual rules then too.
        Scheduler::shared().schedule(soundsAfterFirstLoadMs, this, [] { HeapGrowth::settleAfterStart(); });
    });
    // The board's first load, on a later turn; nothing waits for it.
    Scheduler::shared().schedule(0, this, [this] { startFirstLoad(); });
    // The view model over the enabled sources.
    m_viewModel = std::make_unique<TaskListViewModel>(*m_board, std::nullopt, repository);
    m_viewModel->setTimeManager(&timeManager());
    // The sources read their tasks while the window is made and drawn; the
    // first load, which waits for that, then takes what they read.
    TaskRepository::readAhead();
}

BrevantApp::~BrevantApp() = default;

void BrevantApp::writeStartBanner(const Bundle& bundle) {
    info(QStringLiteral("### ---------------"));
    info(QStringLiteral("### Brevant v") + bundle.releaseVersionNumber() + QLatin1Char('-') +
         bundle.buildVersionNumber() + QStringLiteral(" started"));
    info(QStringLiteral("### ---------------"));
}

QString BrevantApp::preferencesNotSavedMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Settings cannot be saved: the preferences file %1 could not be written (%2). Changes "
                          "you make now last until Brevant quits.")
        .arg(QDir::toNativeSeparators(path), reason);
}

void BrevantApp::tellPreferencesNotSaved(const QString& reason) {
    if (m_toldPreferencesNotSaved) return;
    m_toldPreferencesNotSaved = true;
    ToastManager::shared().show(preferencesNotSavedMessage(UserDefaults::standard().filePath(), reason),
                                ToastManager::ToastStyle::error, 10.0);
}

TimeManager& BrevantApp::timeManager() {
    if (!m_timeManager) m_timeManager = std::make_unique<TimeManager>(60.0);
    return *m_timeManager;
}

void BrevantApp::setShowFirstRun(bool show) {
    if (show == m_showFirstRun) return;
    m_showFirstRun = show;
    emit showFirstRunChanged(show);
}

bool BrevantApp::enableSpaceToMoveNext() { return Preferences::enableSpaceToMoveNext.value(); }

bool BrevantApp::enableCmdShiftEnterToComplete() { return Preferences::enableCmdShiftEnterToComplete.value(); }

bool BrevantApp::showProjectInfo() { return Preferences::showProjectInfo.value(); }

void BrevantApp::startFirstLoad() {
    if (m_firstLoadStarted || m_firstLoadHeld) return;
    m_firstLoadStarted = true;
    m_viewModel->loadBoard();
}

void BrevantApp::holdFirstLoadForWindow() {
    if (m_firstLoadStarted || m_firstLoadHeld) return;
    m_firstLoadHeld = true;
    Scheduler::shared().schedule(firstFrameWaitMs, this, [this] { mainWindowPainted(); });
}

void BrevantApp::mainWindowPainted() {
    if (!m_firstLoadHeld) return;
    m_firstLoadHeld = false;
    // On a later turn: the frame just painted reaches the screen first.
    Scheduler::shared().schedule(0, this, [this] { startFirstLoad(); });
}

void BrevantApp::mainWindowAppeared() {
    Scheduler::shared().schedule(0, this, [this] { checkOnboardingStatus(); });
    checkForUpdatesOnStartupIfEnabled();
}

void BrevantApp::checkOnboardingStatus() {
    // The guide is not shown over a board database that cannot be used: it
    // waits for a load that succeeds (a Retry once the fault is mended).
    const std::optional<PersistenceManager::OpenProblem> problem = PersistenceManager::shared().openProblem();
    if (problem && problem->kind == PersistenceManager::OpenProblem::Kind::unusable) {
        debug(QStringLiteral("First-run check waits for a board that loads: the board database cannot be used"));
        if (!m_onboardingAwaitsLoad) {
            m_onboardingAwaitsLoad = connect(m_board, &BoardState::loadingStateChanged, this, [this] {
                if (m_board->loadingState().kind() != BoardLoadingState::Case::loaded) return;
                disconnect(std::exchange(m_onboardingAwaitsLoad, {}));
                checkOnboardingStatus();
            });
        }
        return;
    }
    const bool show = TaskManagerFactory::shouldShowOnboardingMainActor();
    setShowFirstRun(show);
    debug(QStringLiteral("showFirstRun = ") + (show ? QStringLiteral("true") : QStringLiteral("false")) +
          QStringLiteral(" (from MainActor check)"));
}

void BrevantApp::checkForUpdatesOnStartupIfEnabled() {
    UpdateService& service = UpdateService::shared();
    if (!service.shouldCheckAutomatically()) {
        debug(QStringLiteral("Skipping automatic update check (disabled or checked recently)"));
        return;
    }
    debug(QStringLiteral("Performing automatic update check on startup"));
    QPointer<BrevantApp> self(this);
    service.checkForUpdates([self](const UpdateCheckResult& result) {
        switch (result.kind()) {
        case UpdateCheckResult::Kind::updateAvailable:
            if (self) self->handleUpdateResult(result);
            break;
        case UpdateCheckResult::Kind::failure:
            debug(QStringLiteral("Automatic update check failed: ") +
                  (result.error() ? result.error()->message() : QString()));
            break;
        case UpdateCheckResult::Kind::upToDate:
            debug(QStringLiteral("Automatic update check: App is up to date"));
            break;
        }
    });
}

void BrevantApp::checkForUpdates() {
    UpdateDialogPresenter& dialogs = updatePresenter();
    dialogs.showCheckingProgress();
    QPointer<BrevantApp> self(this);
    const UpdateCheck check = UpdateService::shared().checkForUpdates([self](const UpdateCheckResult& result) {
        if (self) self->handleUpdateResult(result);
    });
    dialogs.trackCheck(check);
}

void BrevantApp::checkForUpdatesFromSettings() {
    debug(QStringLiteral("Checking for updates from settings..."));
    checkForUpdates();
}

void BrevantApp::handleUpdateResult(const UpdateCheckResult& result) {
    UpdateDialogPresenter& dialogs = updatePresenter();
    switch (result.kind()) {
    case UpdateCheckResult::Kind::updateAvailable:
        dialogs.showUpdateAvailableAlert(*result.current(), *result.latest(), result.notesUrl());
        break;
    case UpdateCheckResult::Kind::failure: if (result.error()) dialogs.showErrorToast(*result.error()); break;
    case UpdateCheckResult::Kind::upToDate: dialogs.showUpToDateAlert(); break;
    }
}

void BrevantApp::sendFeedbackEmail() {
    Scheduler::shared().schedule(0, this, [] { FeedbackService::sendFeedbackEmail(); });
}

void BrevantApp::attachMainWindowListeners(QObject* context) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(NotificationNames::checkForUpdatesRequested, context, [this](const Notification&) {
        debug(QStringLiteral("Received update check request via notification"));
        checkForUpdatesFromSettings();
    });
    center.addObserver(NotificationNames::taskSourceConfigurationChanged, context, [this](const Notification&) {
        // Always the stored configuration, whatever the notification carried.
        m_taskSourceConfiguration = TaskManagerFactory::getTaskSourceConfiguration();
        emit taskSourceConfigurationChanged();
        NotificationCenter::defaultCenter().post(NotificationNames::taskSourceAvailabilityChanged,
                                                 QVariant::fromValue(m_taskSourceConfiguration));
    });
}

UpdateDialogPresenter& BrevantApp::updatePresenter() {
    static LoggingUpdatePresenter fallback;
    return m_updatePresenter ? *m_updatePresenter : fallback;
}
