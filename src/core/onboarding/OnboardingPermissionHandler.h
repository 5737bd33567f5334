#pragma once

#include "core/onboarding/PermissionStatus.h"
#include "core/services/Loggable.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// Access to the reminders store: its state, read without asking, and the
// request for full access (which creates the store when there is none yet).
class RemindersAccess {
public:
    virtual ~RemindersAccess() = default;
    // A ReminderStore::AuthorizationStatus value.
    virtual int authorizationStatus() = 0;
    // Answers on a worker thread; fails with the store's error.
    virtual QFuture<bool> requestFullAccess() = 0;
    // The store's folder, as the user would look for it.
    virtual QString location() = 0;
};

// Automation access to OmniFocus through the script runner.
class AutomationAccess {
public:
    virtual ~AutomationAccess() = default;
    // OmniFocus counts as installed only when the runner is.
    virtual bool isOmniFocusInstalled() = 0;
    // Runs the permission probe off the caller's thread; true when OmniFocus answered.
    virtual QFuture<bool> probe() = 0;
    virtual QString runnerPath() = 0;
};

// The permissions the first-run guide asks for: full access to the reminders
// store, and automation access to OmniFocus through the script runner. Every
// request and probe runs off the window's thread; answers come back on the
// main thread on a later turn. An automation answer that takes longer than
// probeTimeoutMs counts as not granted. The handler holds no state of its own
// beyond the two access layers, which tests replace.
class OnboardingPermissionHandler : public Loggable<OnboardingPermissionHandler> {
public:
    OnboardingPermissionHandler() = delete;

    using BoolCompletion = std::function<void(bool)>;
    using StatusCompletion = std::function<void(PermissionStatus)>;

    static constexpr int probeTimeoutMs = 5000;

    // Asks for full access to the reminders store; the completion gets
    // whether it was granted, on the main thread.
    static void requestRemindersPermission(BoolCompletion completion);
    // The reminders state as it stands, without asking; read off the main
    // thread, answered on it.
    static void readRemindersPermissionStatus(StatusCompletion completion);
    // Not installed: notAvailable, at once, before this returns. Otherwise
    // the probe decides between authorized and notDetermined (never denied).
    static void checkOmniFocusPermissionStatus(StatusCompletion completion);
    // Asks for automation access by running the probe; the completion gets
    // whether OmniFocus answered. Not installed: false on a later turn, no run.
    static void requestOmniFocusPermission(BoolCompletion completion);
    static bool isOmniFocusInstalled();

    // The place that governs reminders access here: the store's folder in the
    // file manager (its nearest existing parent while it does not exist yet).
    static bool openRemindersSettings();
    // The place that governs automation here: the script runner's folder.
    // False, with nothing opened, when no runner is installed; the caller
    // then shows noRunnerMessage().
    static bool openAutomationSettings();
    static QString noRunnerMessage();
    static void openOmniFocusAppStore();
    static QUrl omniFocusProductPage();

    // Tests install their own layers; nullptr restores the real ones.
    static void setRemindersAccess(std::shared_ptr<RemindersAccess> access);
    static void setAutomationAccess(std::shared_ptr<AutomationAccess> access);
    static std::shared_ptr<RemindersAccess> remindersAccess();
    static std::shared_ptr<AutomationAccess> automationAccess();
};
