#pragma once

#include "core/services/ToastManager.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/LogManager.h"
#include "platform/Announcer.h"
#include "platform/AppPaths.h"
#include "support/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/WorkPool.h"
#include "support/MessageCapture.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Every Qt message while alive (the system-log records of the logging operations).
using LogCapture = MessageCapture;

// Records the posts of some notification names, in order.
class PostRecorder {
public:
    explicit PostRecorder(const QStringList& names) {
        for (const QString& name : names)
            m_tokens.append(NotificationCenter::defaultCenter().addObserver(
                name, [this](const Notification& n) { posts.append(n); }));
    }
    ~PostRecorder() {
        for (auto token : m_tokens) NotificationCenter::defaultCenter().removeObserver(token);
    }
    QStringList names() const {
        QStringList out;
        for (const Notification& n : posts) out.append(n.name);
        return out;
    }
    int count(const QString& name) const { return int(names().count(name)); }
    QList<Notification> posts;

private:
    QList<NotificationCenter::Token> m_tokens;
};

// Per-test folders, preferences and board database, a fake clock, and fresh
// announcements, toasts, clipboard and workspace records.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_env = std::make_unique<TestEnvironment>();
        PersistenceManager::resetShared();
        PersistenceManager::setShared(
            std::make_unique<PersistenceManager>(m_env->dataHome() + QStringLiteral("/Brevant/taskPositions.sqlite")));
        // The database opens (and logs its migrations) on its own queue: done
        // before the test begins, so a test's capture of the log sees only
        // what the test did.
        PersistenceManager::shared().dbQueue().sync([] {});
        LogManager::resetShared();
        QLoggingCategory::setFilterRules(QStringLiteral("net.maelbrook.apps.Brevant.*=true"));
        m_clock = std::make_unique<FakeClock>();
        m_clock->install();
        ToastManager::shared().resetForTesting();
        Announcer::shared().clearRecent();
        Workspace::shared().clearRecorded();
        Pasteboard::shared().clear();
    }
    void TearDown() override {
        QCoreApplication::processEvents();
        ToastManager::shared().resetForTesting();
        m_clock->runAll();
        m_clock.reset();
        PersistenceManager::resetShared();
        LogManager::resetShared();
        m_env.reset();
        UserDefaults::resetStandard(AppPaths::preferencesFile());
    }

    // Turns the main loop and the fake clock until `done` holds.
    void pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_clock->advance(10);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(done()) << "the work did not finish in time";
    }
    // Lets queued work (posted calls, database queue) run.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            longWorkPool()->waitForDone(10000);
            QThreadPool::globalInstance()->waitForDone(10000);
            backgroundWorkPool()->waitForDone(10000);
            if (PersistenceManager* persistence = PersistenceManager::existingShared())
                persistence->dbQueue().sync([] {});
            QCoreApplication::processEvents();
        }
    }
    static QStringList spoken() { return Announcer::shared().recentTexts(); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeClock> m_clock;
};
