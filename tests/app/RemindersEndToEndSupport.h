#pragma once

#include "app/EndToEndSupport.h"

#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"

#include <memory>

// The application end to end with the reminders source on, over the folder
// `root` in the test's data folder (a test makes what it holds), beside the
// plain-text source; every run gets a reminders source of its own, as a
// start of the program does.
class RemindersEndToEndTest : public EndToEndTest<> {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        root = m_env->root() + QStringLiteral("/Reminders");
        UserDefaults::standard().setString(QStringLiteral("remindersStorePath"), root);
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), true);
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
    }
    void makeSources() override {
        EndToEndTest::makeSources();
        reminders = std::make_unique<RemindersTaskManager>(std::make_shared<VdirReminderStore>());
        TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [this] { return reminders.get(); });
    }
    void stopSources() override { reminders.reset(); }

    QString root;
    std::unique_ptr<RemindersTaskManager> reminders;
};
