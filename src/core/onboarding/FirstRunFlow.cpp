/*
 * Moves the guide from screen to screen and ends it once, through completeOnboarding(), which both
 * finishing and skipping reach. The choices themselves live in the view model; this class decides
 * when they are saved. Once m_finished is set, the public steps do nothing.
 */
#include "core/onboarding/FirstRunFlow.h"

#include "core/onboarding/FirstRunViewModel.h"
#include "core/services/AppError.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "core/sources/TaskRepository.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>

FirstRunFlow::FirstRunFlow(Fetch fetch, QObject* parent)
    : QObject(parent), m_fetch(std::move(fetch)), m_viewModel(FirstRunViewModel::create()) {
    if (!m_fetch) m_fetch = [] { return TaskRepository::shared().fetchTasks(); };
}

FirstRunFlow::~FirstRunFlow() = default;

void FirstRunFlow::setScreen(int screen) {
    // Announces real changes only, so continuing twice from the welcome screen emits one signal.
    if (screen == m_screen) return;
    m_screen = screen;
    emit currentScreenChanged(screen);
}

void FirstRunFlow::continueFromWelcome() {
    if (m_finished) return;
    setScreen(taskSources);
}

void FirstRunFlow::continueFromTaskSources() {
    if (m_finished) return;
    m_viewModel->saveConfiguration();
    setScreen(customization);
}

void FirstRunFlow::skip() { completeOnboarding(true); }

void FirstRunFlow::completeOnboarding(bool skipSetup) {
    // A second press while the guide closes would save and load twice.
    if (m_finished) return;
    debug(QStringLiteral("Starting onboarding completion, skipSetup: %1, OmniFocus enabled: %2")
              .arg(logging::boolText(skipSetup), logging::boolText(m_viewModel->selectedSources().isOmniFocusEnabled)));
    if (!skipSetup) {
        m_viewModel->saveConfiguration();
        // The first load starts once the guide is marked done and closed.
        Fetch fetch = m_fetch;
        Scheduler::shared().schedule(0, [fetch] {
            thenIn(fetch(), QCoreApplication::instance(), [](QFuture<WorkItemList> load) {
                try {
                    // The value is not needed, but result() rethrows an exception stored in the
                    // future, which is what leads a failed load to the handler.
                    load.result();
                    debug(QStringLiteral("Initial task fetch complete after onboarding"));
                    NotificationCenter::defaultCenter().post(NotificationNames::refreshTasksRequested);
                } catch (...) {
                    const AppErrorPtr failure = AppError::fromException(std::current_exception());
                    error(QStringLiteral("Error during initial import: ") + failure->message());
                }
            });
        });
    }
    Preferences::firstRunCompleted.set(true);
    // Set before the signal, so a slot that calls back into the flow finds it already finished.
    m_finished = true;
    emit finished();
    debug(QStringLiteral("Onboarding completed and view dismissed"));
}
