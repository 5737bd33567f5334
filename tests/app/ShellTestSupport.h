#pragma once

#include "support/QtPrinters.h"

#include "core/app/BrevantApp.h"
#include "core/app/SoundManager.h"
#include "core/services/ToastManager.h"
#include "core/board/BoardState.h"
#include "core/model/BaseWorkItem.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/AppError.h"
#include "core/services/LogManager.h"
#include "core/sources/MockTaskManager.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskManagerProtocol.h"
#include "core/sources/TaskRepository.h"
#include "core/updates/UpdateService.h"
#include "platform/Announcer.h"
#include "platform/AppPaths.h"
#include "support/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/WorkPool.h"
#include "support/MessageCapture.h"
#include "support/NullTaskSource.h"
#include "support/TestEnvironment.h"

#include <QThreadPool>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPromise>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>


inline std::shared_ptr<BaseWorkItem> makeTask(const QString& id, const QString& name = {}) {
    return std::make_shared<BaseWorkItem>(id, name.isEmpty() ? id : name, std::nullopt, std::nullopt, std::nullopt,
                                          QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                          ProjectPtr(), TagPtr(), false, false, std::nullopt, std::nullopt,
                                          std::nullopt, QStringList(), std::nullopt);
}

// A task of the board's own plain-text source.
inline WorkItemPtr makePlainTextTask(const QString& id, const QString& name) {
    return std::make_shared<PlainTextWorkItem>(id, name, std::nullopt, std::nullopt, std::nullopt,
                                               QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                               ProjectPtr(), TagPtr(), false, false, std::nullopt, std::nullopt,
                                               std::nullopt, QStringList(), std::nullopt);
}

// A task source that answers at once with its tasks and completes, changes
// and creates nothing; for tests that need no completed tasks at all or the
// source's own name (the in-memory test source makes up completed tasks and
// names itself "Mock Task Manager").
class StubSource : public NullTaskSource {
public:
    explicit StubSource(QString name, int count = 0) : NullTaskSource(std::move(name)) {
        for (int i = 0; i < count; ++i) tasks.append(makeTask(m_name + QStringLiteral("-%1").arg(i)));
    }
    QList<WorkItemPtr> tasks;
    QFuture<WorkItemList> fetchTasks() override { return readyFuture(tasks); }
    bool canHandle(const QString& id) const override { return id.startsWith(m_name); }
};

// A player that records its calls.
class RecordingPlayer : public SoundPlayer {
public:
    explicit RecordingPlayer(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}
    bool playing = false;
    bool isPlaying() const override { return playing; }
    void play() override {
        m_log->append(m_name);
        playing = stayPlaying;
    }
    static inline bool stayPlaying = false;

private:
    QString m_name;
    QStringList* m_log;
};

inline SoundPlayer::Factory recordingFactory(QStringList* log) {
    return [log](const QUrl& url) -> std::unique_ptr<SoundPlayer> {
        return std::make_unique<RecordingPlayer>(url.fileName().section(QLatin1Char('.'), 0, 0), log);
    };
}

// Per-test folders, preferences and database; a fake clock; fresh toasts,
// announcements and sources.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_env = std::make_unique<TestEnvironment>();
        PersistenceManager::resetShared();
        LogManager::resetShared();
        QLoggingCategory::setFilterRules(QStringLiteral("net.maelbrook.apps.Brevant.*=true"));
        TaskManagerFactory::resetForTesting();
        m_clock = std::make_unique<FakeClock>();
        m_clock->install();
        ToastManager::shared().resetForTesting();
        Announcer::shared().clearRecent();
        Workspace::shared().clearRecorded();
    }
    void TearDown() override {
        ToastManager::shared().resetForTesting();
        m_clock.reset();
        TaskManagerFactory::resetForTesting();
        PersistenceManager::resetShared();
        m_env.reset();
        UserDefaults::resetStandard(AppPaths::preferencesFile());
    }

    // Lets queued continuations (QFuture::then with a context) run, after
    // the work already handed to the database queue (the board reads and
    // saves there) has run.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            // Sources read their stores on the two pools; a loaded machine
            // may not have run that work by the time the loop is polled.
            longWorkPool()->waitForDone(10000);
            QThreadPool::globalInstance()->waitForDone(10000);
            backgroundWorkPool()->waitForDone(10000);
            if (PersistenceManager* persistence = PersistenceManager::existingShared();
                persistence && !persistence->dbQueue().isShutDown())
                persistence->dbQueue().sync([] {});
            QCoreApplication::processEvents();
        }
    }
    // Alternates fake time and the event loop until nothing is pending.
    void runAll(qint64 stepMs = 50, int rounds = 200) {
        for (int i = 0; i < rounds; ++i) {
            settle();
            if (m_clock->pendingCount() == 0) {
                settle();
                if (m_clock->pendingCount() == 0) return;
            }
            m_clock->advance(stepMs);
        }
    }
    static QStringList spoken() { return Announcer::shared().recentTexts(); }
    static Announcer::Priority priorityOf(const QString& text) {
        for (const auto& a : Announcer::shared().recent())
            if (a.text == text) return a.priority;
        return Announcer::Priority::Low;
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeClock> m_clock;
};

// An update service that never checks by itself, so no test reaches the network.
class NoAutomaticUpdates : public UpdateService {
public:
    bool shouldCheckAutomatically() const override { return false; }
};

// The application as a user runs it, over its own BoardState on the test's
// database: the plain-text source is `plainText`, the in-memory test source
// with two tasks ("Plain Text-0" and "Plain Text-1"), read through a
// repository of the test's own. The board's first load is scheduled at start
// and runs when the test runs the clock; a test reaches a loading screen by
// publishing the board's state itself, as the board's own load does.
class AppShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return plainTextSource; });
        repository = std::make_unique<TaskRepository>();
    }
    void TearDown() override {
        app.reset();
        repository.reset();
        ShellTest::TearDown();
    }
    BrevantApp& makeApp() {
        app = std::make_unique<BrevantApp>(repository.get());
        return *app;
    }
    BoardState& board() const { return app->board(); }
    void publishLoading(const BoardLoadingState& state, double progress = 0, const QString& message = {}) {
        board().setLoadingProgress(progress);
        board().setLoadingStatusMessage(message);
        board().setLoadingState(state);
    }
    void publishLoaded() { publishLoading(BoardLoadingState::loaded(), 1.0, QStringLiteral("Loading complete!")); }
    static BoardLoadingState failedLoad(const QString& description) {
        return BoardLoadingState::failed(std::make_exception_ptr(AppError("BoardStateError", 1, description)),
                                         description);
    }

    MockTaskManager plainText{{makeTask(QStringLiteral("Plain Text-0")), makeTask(QStringLiteral("Plain Text-1"))}};
    // What the factory hands out as the plain-text source; a test's
    // constructor may name another.
    TaskManagerProtocol* plainTextSource = &plainText;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
};
