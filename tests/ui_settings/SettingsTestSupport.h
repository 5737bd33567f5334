#pragma once

#include "core/app/ToastManager.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/LogManager.h"
#include "platform/Announcer.h"
#include "platform/AppPaths.h"
#include "platform/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Every Qt message while alive (the system-log records of the logging operations).
class LogCapture {
public:
    LogCapture() {
        setCurrent(this);
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        setCurrent(nullptr);
    }
    QStringList lines() const {
        QMutexLocker lock(&guard());
        return m_lines;
    }
    int count(const QString& text) const {
        int n = 0;
        for (const QString& line : lines())
            if (line.contains(text)) ++n;
        return n;
    }
    void clear() {
        QMutexLocker lock(&guard());
        m_lines.clear();
    }

private:
    // One lock for the capture in place and its lines, never freed: the file
    // log's worker reports from its own thread, and a message it is handing
    // over must not reach a capture that is being destroyed.
    static QMutex& guard() {
        static QMutex* const mutex = new QMutex;
        return *mutex;
    }
    static void setCurrent(LogCapture* capture) {
        QMutexLocker lock(&guard());
        current() = capture;
    }
    static LogCapture*& current() {
        static LogCapture* c = nullptr;
        return c;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        QMutexLocker lock(&guard());
        if (LogCapture* self = current()) {
            self->m_lines.append(message);
        }
    }
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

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
            QThreadPool::globalInstance()->waitForDone(10000);
            if (PersistenceManager* persistence = PersistenceManager::existingShared())
                persistence->dbQueue().sync([] {});
            QCoreApplication::processEvents();
        }
    }
    static QStringList spoken() { return Announcer::shared().recentTexts(); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeClock> m_clock;
};
