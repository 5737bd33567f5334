#pragma once

#include "SettingsTestSupport.h"

#include "core/sources/MockTaskManager.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskFutures.h"

#include <QPromise>

#include <memory>
#include <optional>
#include <utility>

// A source whose connection check answers when the test says so (or never).
class ProbeSource : public MockTaskManager {
public:
    using MockTaskManager::MockTaskManager;
    QFuture<bool> checkPermissionsAsync() override {
        ++probes;
        if (answer) return readyFuture(*answer);
        pending = std::make_shared<QPromise<bool>>();
        pending->start();
        return pending->future();
    }
    // A check answers once: Qt runs a future's continuation again when its
    // promise is finished a second time.
    void reply(bool value) {
        if (!pending) return;
        const std::shared_ptr<QPromise<bool>> answering = std::exchange(pending, nullptr);
        answering->addResult(value);
        answering->finish();
    }
    std::optional<bool> answer;  // none: the check waits for reply()
    std::shared_ptr<QPromise<bool>> pending;
    int probes = 0;
};

// Settings tests whose sources are in-memory doubles with scripted connection checks.
class TaskSourceSettingsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        omniFocus.answer = false;
        reminders.answer = true;
        TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [this] { return &omniFocus; });
        TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [this] { return &reminders; });
    }
    void TearDown() override {
        if (omniFocus.pending) omniFocus.reply(false);
        if (reminders.pending) reminders.reply(false);
        QCoreApplication::processEvents();
        TaskManagerFactory::resetForTesting();
        SettingsTest::TearDown();
    }
    static void storeSources(bool omniFocusOn, bool remindersOn, bool plainTextOn) {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setBool(QStringLiteral("isOmniFocusEnabled"), omniFocusOn);
        defaults.setBool(QStringLiteral("isRemindersEnabled"), remindersOn);
        defaults.setBool(QStringLiteral("isPlainTextEnabled"), plainTextOn);
    }

    ProbeSource omniFocus;
    ProbeSource reminders;
};
