/*
 * Answers the permission questions of the first-run guide by passing each to one of two
 * replaceable layers, one over the reminders store and one over the OmniFocus script runner. Their
 * answers travel as futures and reach the completion through the application object. A probe also
 * races a timer, and a shared flag lets the first of the two win. The layers sit behind one mutex
 * and are built on first use; callers get their own shared pointer, so replacing a layer does not
 * pull it from under a running request.
 */
#include "core/onboarding/OnboardingPermissionHandler.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/services/AppError.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "platform/ContextContinuation.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent>

namespace {
class StoreRemindersAccess : public RemindersAccess {
public:
    int authorizationStatus() override { return VdirReminderStore().authorizationStatus(); }
    QFuture<bool> requestFullAccess() override {
        // A store of its own per request: the folder is read afresh and
        // nothing is shared with the source's store across threads.
        return QtConcurrent::run([] { return VdirReminderStore().requestFullAccess().result(); });
    }
    QString location() override { return VdirReminderStore().location(); }
};

class RunnerAutomationAccess : public AutomationAccess {
public:
    bool isOmniFocusInstalled() override { return AppleScriptManager::isOmniFocusInstalled(); }
    QFuture<bool> probe() override { return AppleScriptManager::shared().checkOmniFocusPermissionsAsync(); }
    QString runnerPath() override { return AppleScriptManager::runnerPath(); }
};

// The mutex guards both pointers. A null pointer means the real layer has yet to be built, at the
// start or after a setter was given nullptr.
struct Layers {
    QMutex mutex;
    std::shared_ptr<RemindersAccess> reminders;
    std::shared_ptr<AutomationAccess> automation;
};

Layers& layers() {
    // Built on the first call, which C++ makes thread-safe, so no caller meets a half-built mutex.
    static Layers l;
    return l;
}

// Continuations given this context run on the thread the application object lives in, so that
// object must exist before a request starts.
QObject* mainContext() { return QCoreApplication::instance(); }

// Hands the probe's answer to `completion` on the main thread, once: either
// the answer or, when none came within the bound, false.
void boundedProbe(QFuture<bool> future, std::function<void(bool, bool)> completion) {
    // Shared because each callback holds its own copy of the closure. It is a plain bool, so both
    // must run on the same thread.
    auto done = std::make_shared<bool>(false);
    auto finish = [done, completion](bool granted, bool timedOut) {
        if (*done) return;
        *done = true;
        // The flag is already set here, so a completion that runs the event loop and lets the
        // other callback in is still not called twice.
        completion(granted, timedOut);
    };
    // The continuation takes the finished future rather than its value, so a failure surfaces at
    // result() inside the try and ends as not granted.
    thenIn(future, mainContext(), [finish](QFuture<bool> answer) {
        bool granted = false;
        try {
            granted = answer.result();
        } catch (const AppError& failure) {
            OnboardingPermissionHandler::warning(QStringLiteral("OmniFocus permission probe failed: ") + failure.message());
        } catch (...) {
            OnboardingPermissionHandler::warning(QStringLiteral("OmniFocus permission probe failed"));
        }
        finish(granted, false);
    });
    // Not cancelled when the answer wins: after an answer at 200 ms the timer still fires at 5000
    // ms and finds the flag set. In the other order, an answer at 6000 ms is dropped; the timeout
    // does not stop the probe itself.
    Scheduler::shared().schedule(OnboardingPermissionHandler::probeTimeoutMs, [finish] { finish(false, true); });
}
}  // namespace

std::shared_ptr<RemindersAccess> OnboardingPermissionHandler::remindersAccess() {
    QMutexLocker lock(&layers().mutex);
    if (!layers().reminders) layers().reminders = std::make_shared<StoreRemindersAccess>();
    return layers().reminders;
}

std::shared_ptr<AutomationAccess> OnboardingPermissionHandler::automationAccess() {
    QMutexLocker lock(&layers().mutex);
    if (!layers().automation) layers().automation = std::make_shared<RunnerAutomationAccess>();
    return layers().automation;
}

void OnboardingPermissionHandler::setRemindersAccess(std::shared_ptr<RemindersAccess> access) {
    QMutexLocker lock(&layers().mutex);
    layers().reminders = std::move(access);
}

void OnboardingPermissionHandler::setAutomationAccess(std::shared_ptr<AutomationAccess> access) {
    QMutexLocker lock(&layers().mutex);
    layers().automation = std::move(access);
}

void OnboardingPermissionHandler::requestRemindersPermission(BoolCompletion completion) {
    // A failed request reaches the completion as false, the same as a refusal; the log alone tells
    // them apart.
    thenIn(remindersAccess()->requestFullAccess(), mainContext(), [completion](QFuture<bool> answer) {
        try {
            completion(answer.result());
        } catch (const AppError& failure) {
            error(QStringLiteral("Error requesting Reminders permission: ") + failure.message());
            completion(false);
        } catch (...) {
            error(QStringLiteral("Error requesting Reminders permission: unknown error"));
            completion(false);
        }
    });
}

void OnboardingPermissionHandler::readRemindersPermissionStatus(StatusCompletion completion) {
    // The worker's closure holds the layer, so it lives until the status is read even if a test
    // replaces it meanwhile.
    std::shared_ptr<RemindersAccess> access = remindersAccess();
    thenIn(QtConcurrent::run([access] { return access->authorizationStatus(); }), mainContext(),
           [completion](int status) { completion(permissionStatusForReminderAccess(status)); });
}

bool OnboardingPermissionHandler::isOmniFocusInstalled() { return automationAccess()->isOmniFocusInstalled(); }

void OnboardingPermissionHandler::checkOmniFocusPermissionStatus(StatusCompletion completion) {
    info(QStringLiteral("🟡 Checking OmniFocus permission status"));
    std::shared_ptr<AutomationAccess> access = automationAccess();
    if (!access->isOmniFocusInstalled()) {
        info(QStringLiteral("🟡 OmniFocus not installed - status: .notAvailable"));
        completion(PermissionStatus::notAvailable);
        return;
    }
    info(QStringLiteral("🟡 OmniFocus is installed - checking permission via AppleScript"));
    boundedProbe(access->probe(), [completion](bool granted, bool timedOut) {
        if (timedOut) {
            warning(QStringLiteral("OmniFocus permission check gave up after %1 seconds").arg(probeTimeoutMs / 1000));
        }
        // A refusal, a failed probe and a timeout all arrive as false, so they cannot be told
        // apart here.
        const PermissionStatus status = granted ? PermissionStatus::authorized : PermissionStatus::notDetermined;
        info(QStringLiteral("🟡 Permission status: ") + permissionStatusLogText(status));
        completion(status);
    });
}

void OnboardingPermissionHandler::requestOmniFocusPermission(BoolCompletion completion) {
    debug(QStringLiteral("Starting OmniFocus permission request"));
    std::shared_ptr<AutomationAccess> access = automationAccess();
    if (!access->isOmniFocusInstalled()) {
        warning(QStringLiteral("OmniFocus not installed"));
        // Deferred so the completion runs after this function returns;
        // checkOmniFocusPermissionStatus instead answers inside the call.
        Scheduler::shared().schedule(0, [completion] { completion(false); });
        return;
    }
    debug(QStringLiteral("Executing permission script"));
    boundedProbe(access->probe(), [completion](bool granted, bool timedOut) {
        if (granted) {
            info(QStringLiteral("Permission granted - script executed successfully"));
        } else if (timedOut) {
            info(QStringLiteral("Permission request gave up after %1 seconds").arg(probeTimeoutMs / 1000));
        } else {
            info(QStringLiteral("Permission request failed: OmniFocus did not answer the script"));
        }
        completion(granted);
    });
}

bool OnboardingPermissionHandler::openRemindersSettings() {
    QString path = remindersAccess()->location();
    // Until the store exists, show where it will be made.
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        // Climbs one folder per pass: with /home/u/data/store missing and /home/u present, the
        // path becomes /home/u/data, then /home/u, which ends the loop.
        const QString parent = QFileInfo(path).absolutePath();
        // The root is its own parent, so without this test a root that does not exist would loop
        // forever.
        if (parent == path) break;
        path = parent;
    }
    return Workspace::shared().revealInFileManager(path);
}

bool OnboardingPermissionHandler::openAutomationSettings() {
    std::shared_ptr<AutomationAccess> access = automationAccess();
    if (!access->isOmniFocusInstalled()) {
        info(QStringLiteral("No script runner installed at ") + access->runnerPath());
        return false;
    }
    return Workspace::shared().revealInFileManager(QFileInfo(access->runnerPath()).absolutePath());
}

QString OnboardingPermissionHandler::noRunnerMessage() {
    return QStringLiteral("No script runner for OmniFocus is installed (looked for %1). Install it, or set its path "
                          "in the preference \"omniFocusScriptRunnerPath\".")
        .arg(QDir::toNativeSeparators(automationAccess()->runnerPath()));
}

QUrl OnboardingPermissionHandler::omniFocusProductPage() { return QUrl(QStringLiteral("https://www.omnigroup.com/omnifocus")); }

void OnboardingPermissionHandler::openOmniFocusAppStore() {
    const QUrl url = omniFocusProductPage();
    if (!url.isValid()) return;
    Workspace::shared().openUrl(url);
}
