#pragma once

#include "app/ShellTestSupport.h"
#include "core/onboarding/OnboardingPermissionHandler.h"

#include "core/sources/reminders/ReminderStore.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTest>

// A reminders store whose state and answer the test sets; counts requests.
class FakeRemindersAccess : public RemindersAccess {
public:
    int status = 0;
    bool grant = true;
    bool fail = false;
    int requests = 0;
    QString folder = QStringLiteral("/nonexistent/reminders");

    int authorizationStatus() override { return status; }
    QFuture<bool> requestFullAccess() override {
        ++requests;
        if (fail) return failedFuture<bool>(AppError(QStringLiteral("Test"), 1, QStringLiteral("folder not writable")));
        if (grant) status = 3;
        return readyFuture(grant);
    }
    QString location() override { return folder; }
};

// An automation layer whose probes the test answers by hand.
class FakeAutomationAccess : public AutomationAccess {
public:
    bool installed = true;
    QString path = QStringLiteral("/usr/bin/osascript");
    std::vector<std::shared_ptr<QPromise<bool>>> pending;

    bool isOmniFocusInstalled() override { return installed; }
    QFuture<bool> probe() override {
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        pending.push_back(promise);
        return promise->future();
    }
    QString runnerPath() override { return path; }
    // Answers the oldest unanswered probe.
    void answer(bool granted) {
        ASSERT_FALSE(pending.empty());
        auto promise = pending.front();
        pending.erase(pending.begin());
        promise->addResult(granted);
        promise->finish();
    }
};

// Shell fixture plus fake permission layers, restored afterwards.
class OnboardingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        reminders = std::make_shared<FakeRemindersAccess>();
        automation = std::make_shared<FakeAutomationAccess>();
        OnboardingPermissionHandler::setRemindersAccess(reminders);
        OnboardingPermissionHandler::setAutomationAccess(automation);
    }
    void TearDown() override {
        // Unanswered probes end cancelled, so no continuation reads a missing answer.
        automation->pending.clear();
        OnboardingPermissionHandler::setRemindersAccess(nullptr);
        OnboardingPermissionHandler::setAutomationAccess(nullptr);
        ShellTest::TearDown();
    }
    std::shared_ptr<FakeRemindersAccess> reminders;
    std::shared_ptr<FakeAutomationAccess> automation;
};
