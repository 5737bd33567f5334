// The start as the window shows it: the loading screen is on screen before
// the board's first load keeps the main thread busy, the progress it shows
// only rises, and the start still ends with every card where it was.
#include "app/RealMainWindowSupport.h"

#include "core/app/SoundManager.h"
#include "core/app/SoundModule.h"
#include "core/board/BoardState.h"
#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/model/UuidText.h"
#include "core/sources/PlainTextTaskManager.h"
#include "platform/Announcer.h"
#include "ui/app/BoardLoadingView.h"
#include "ui/app/ContentView.h"
#include "ui/matrix/MatrixCardDelegate.h"
#include "ui/matrix/MatrixCardList.h"
#include "support/MessageCapture.h"

#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <utility>

namespace {

class StartupFrameTest : public RealMainWindowTest {
protected:
    struct Frame {
        BoardLoadingState::Case state;
        double progress;
    };

    static QList<std::shared_ptr<BaseWorkItem>> someTasks() {
        QList<std::shared_ptr<BaseWorkItem>> tasks;
        for (int i = 0; i < 12; ++i) tasks.append(sourceTask(QStringLiteral("Task %1").arg(i), i % 4 == 0));
        return tasks;
    }

    // Sounds that record which of them were loaded and played.
    void recordSounds() {
        SoundManager::shared().setPlayerFactory([this](const QUrl& url) -> std::unique_ptr<SoundPlayer> {
            const QString name = url.fileName().section(QLatin1Char('.'), 0, 0);
            soundsLoaded.append(name);
            return std::make_unique<RecordingPlayer>(name, &soundsPlayed);
        });
    }
    void TearDown() override {
        SoundManager::shared().setPlayerFactory({});
        RealMainWindowTest::TearDown();
        BoardState::setMoveFeedback({});
    }
    void showWindow() {
        window = std::make_unique<MainWindow>(*app, *repository);
        window->resize(1400, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QStringList soundsLoaded;
    QStringList soundsPlayed;

    std::map<QString, std::pair<QUuid, QUuid>> places() const {
        std::map<QString, std::pair<QUuid, QUuid>> result;
        for (const QString& id : board().tasks().keys())
            if (const auto place = board().findTaskLocation(id)) result[id] = *place;
        return result;
    }

    // Started as startApp() does, with the real plain-text source over the
    // board database in the test's folder.
    void startWithPlainText() {
        UpdateService::setShared(&updates);
        UserDefaults::standard().setBool(QStringLiteral("brevant_first_run_completed"), true);
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
        m_plainText = std::make_unique<PlainTextTaskManager>();
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return m_plainText.get(); });
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>(repository.get());
    }
    // Runs the start to its board. The plain-text source reads and builds on
    // threads of its own (the positions on the database's reader), which a
    // busy machine may not have finished when nothing else is pending.
    bool loadedWithPlainText() {
        return QTest::qWaitFor(
            [this] {
                runAll();
                return board().loadingState().kind() == BoardLoadingState::Case::loaded;
            },
            60000);
    }
    // Runs SQL on a connection of its own, as another program would.
    static void runSql(const QString& path, const QString& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(raw);
    }

    // Outlives the window and the repository, which close in TearDown().
    std::unique_ptr<PlainTextTaskManager> m_plainText;
};

TEST_F(StartupFrameTest, LoadingScreenIsPaintedBeforeTheLoadAndItsProgressOnlyRises) {
    startApp(someTasks());
    window = std::make_unique<MainWindow>(*app, *repository);
    QList<Frame> frames;
    QObject::connect(window->contentView()->loadingView(), &BoardLoadingView::painted, window.get(), [this, &frames] {
        frames.append({board().loadingState().kind(), board().loadingProgress()});
    });
    window->resize(1400, 900);
    window->show();
    // Work due now runs before the window could paint: the load waits.
    m_clock->runDue();
    settle();
    EXPECT_EQ(board().loadingState().kind(), BoardLoadingState::Case::notLoaded);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    runAll();
    ASSERT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loaded);

    ASSERT_FALSE(frames.isEmpty());
    // The first frame came before the load began.
    EXPECT_EQ(frames.first().state, BoardLoadingState::Case::notLoaded);
    EXPECT_EQ(frames.first().progress, 0.0);
    QList<double> shown;
    for (const Frame& frame : frames)
        if (shown.isEmpty() || shown.last() != frame.progress) shown.append(frame.progress);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "progress painted went back";
    // The steps of the load were on screen, not only its start: the last of
    // them, the placement's "Finalizing", among them.
    EXPECT_GT(QSet<double>(shown.begin(), shown.end()).size(), 1);
    EXPECT_TRUE(shown.contains(0.9));
    EXPECT_EQ(board().tasks().size(), 12);
}

TEST_F(StartupFrameTest, AStartWhoseWindowPaintsNothingStillLoadsSoon) {
    startApp(someTasks());
    // The window is about to show but never paints (minimised, say).
    app->holdFirstLoadForWindow();
    settle();
    m_clock->advance(BrevantApp::firstFrameWaitMs - 1);
    settle();
    EXPECT_EQ(board().loadingState().kind(), BoardLoadingState::Case::notLoaded);
    runAll();
    EXPECT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loaded);
    EXPECT_EQ(board().tasks().size(), 12);
}

TEST_F(StartupFrameTest, TheSoundsLoadOnlyAfterTheFirstScreenIsUpAndThenPlayOnTheBoard) {
    recordSounds();
    startApp(someTasks());
    showWindow();
    // Through the load, in steps shorter than the pause after it.
    for (int i = 0; i < 400 && board().loadingState().kind() != BoardLoadingState::Case::loaded; ++i) {
        settle();
        m_clock->advance(20);
    }
    ASSERT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loaded);
    EXPECT_TRUE(soundsLoaded.isEmpty()) << soundsLoaded.join(u',').toStdString();
    runAll();
    EXPECT_EQ(soundsLoaded.size(), 5);
    EXPECT_TRUE(soundsPlayed.isEmpty());
    // Loaded ahead, each plays at its first use.
    board().focusTask(QStringLiteral("Plain Text-Task 1"));
    EXPECT_EQ(soundsPlayed, QStringList{QStringLiteral("whoosh")});
    EXPECT_EQ(soundsLoaded.size(), 5);
}

TEST_F(StartupFrameTest, ASoundAskedForWhileTheBoardStillLoadsPlaysAtOnce) {
    recordSounds();
    startApp(someTasks());
    showWindow();
    EXPECT_TRUE(soundsLoaded.isEmpty());
    SoundManager::shared().playSound(SoundManager::SoundType::completion);
    EXPECT_EQ(soundsPlayed, QStringList{QStringLiteral("completion")});
    EXPECT_EQ(soundsLoaded.size(), 5);
    // The start's own loading later finds them loaded.
    runAll();
    ASSERT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loaded);
    EXPECT_EQ(soundsLoaded.size(), 5);
}

// The program's own factory: players from the sound module, loaded at the
// first sound. Each player the module makes is wrapped to record its plays.
class ModuleSoundsTest : public StartupFrameTest {
protected:
    class Played : public SoundPlayer {
    public:
        Played(std::unique_ptr<SoundPlayer> real, QString name, QStringList* log)
            : m_real(std::move(real)), m_name(std::move(name)), m_log(log) {}
        bool isPlaying() const override { return m_real->isPlaying(); }
        void play() override {
            m_log->append(m_name);
            m_real->play();
        }
        void setLoadFailureHandler(std::function<void()> handler) override {
            m_real->setLoadFailureHandler(std::move(handler));
        }

    private:
        std::unique_ptr<SoundPlayer> m_real;
        QString m_name;
        QStringList* m_log;
    };

    void useModule(const QString& path) {
        SoundManager::shared().setPlayerFactory(
            [this, module = SoundModule::factory({path})](const QUrl& url) -> std::unique_ptr<SoundPlayer> {
                const QString name = url.fileName().section(QLatin1Char('.'), 0, 0);
                std::unique_ptr<SoundPlayer> real = module(url);
                if (!real) return nullptr;
                soundsLoaded.append(name);
                return std::make_unique<Played>(std::move(real), name, &soundsPlayed);
            });
    }
};

TEST_F(ModuleSoundsTest, FocusModeOnTheShownBoardPlaysThroughTheModuleOrSilentlyWithoutOne) {
    MessageCapture::expectInTest(QStringLiteral("Sounds are off: brevant-sounds.so was not found in"));
    MessageCapture::expectInTest(
        QRegularExpression(QStringLiteral("Failed to create audio player for [a-z-]+: the sound could not be loaded")));
    QTemporaryDir empty;
    struct Case {
        const char* what;
        QString module;
        QStringList loaded;
        QStringList played;
    };
    const QStringList all{"column-move", "swimlane-move", "completion", "whoosh", "error"};
    const Case cases[] = {
        {"the built module", QStringLiteral(BREVANT_BINARY_DIR "/src/") + QLatin1String(SoundModule::fileName), all,
         {"whoosh"}},
        {"no module", empty.filePath(QLatin1String(SoundModule::fileName)), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        soundsLoaded.clear();
        soundsPlayed.clear();
        Announcer::shared().clearRecent();
        useModule(c.module);
        startApp(someTasks());
        showWindow();
        // The first sound comes before the sounds' own loading: it loads them.
        board().focusTask(QStringLiteral("Plain Text-Task 1"));
        EXPECT_EQ(soundsLoaded, c.loaded);
        EXPECT_EQ(soundsPlayed, c.played);
        // Spoken with or without sound.
        EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Task focus mode activated")));
        runAll();
        ASSERT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loaded);
        EXPECT_EQ(board().tasks().size(), 12);
        EXPECT_EQ(soundsLoaded, c.loaded);
        closeMainWindow();
    }
}

TEST_F(StartupFrameTest, ASecondStartPutsEveryCardBackWhereTheFirstLeftIt) {
    startApp(someTasks());
    window = std::make_unique<MainWindow>(*app, *repository);
    showLoaded(*window);
    const auto before = places();
    ASSERT_EQ(before.size(), 12u);
    closeMainWindow();

    startApp(someTasks());
    window = std::make_unique<MainWindow>(*app, *repository);
    showLoaded(*window);
    EXPECT_EQ(places(), before);
}

TEST_F(StartupFrameTest, ALargePlainTextLoadPaintsItsProgressRisingWhileItsTasksAreBuilt) {
    // The board database an earlier start left: its columns, two lanes and
    // many plain-text tasks spread over their cells, each with its place.
    constexpr int count = 4000;
    const QList<Column> columns = Column::defaultColumns();
    const SwimLane lane{QUuid::createUuid(), QStringLiteral("Default"), std::nullopt, 0, std::nullopt, true,
                        QStringLiteral("default_swimlane"), 300};
    const SwimLane work{QUuid::createUuid(), QStringLiteral("Work"), std::nullopt, 1, std::nullopt, true,
                        QStringLiteral("lane-work"), 300};
    ASSERT_TRUE(PersistenceManager::shared().saveBoardConfiguration(columns));
    ASSERT_TRUE(PersistenceManager::shared().saveSwimLaneConfiguration({lane, work}));
    const QString path = PersistenceManager::shared().databasePath();
    PersistenceManager::resetShared();
    const QString sql =
        QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
            "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
            "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
            "SELECT 'plaintext-' || x, 'Task ' || x, '', 757411200 + x, 757411200 + x, 0, 0,\n"
            "    '', '', '', '', '', '' FROM n;\n"
            "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
            "INSERT INTO taskPositions (id, columnId, position, lastUpdated, swimLaneId, isBlocked, taskSource)\n"
            "SELECT 'plaintext-' || x, CASE x % 3 WHEN 0 THEN '%2' WHEN 1 THEN '%3' ELSE '%4' END,\n"
            "    x / 6, 757411200 + x, CASE WHEN x % 2 = 0 THEN '%5' ELSE '%6' END, 0, 'plaintext' FROM n;")
            .arg(QString::number(count - 1), uuidText(columns[0].id), uuidText(columns[1].id),
                 uuidText(columns[2].id), uuidText(lane.id), uuidText(work.id));
    runSql(path, sql);
    const auto storedPlace = [&](int x) {
        return std::make_pair(columns[x % 3].id, x % 2 == 0 ? lane.id : work.id);
    };

    // Started as startApp() does, with the real plain-text source, which
    // reads and builds its tasks ahead while the window is made. When
    // another program writes to the database once they are read, the load
    // reads and builds them again, telling how far it is; each step is then
    // drawn as it comes.
    struct Case {
        const char* what;
        bool writtenAfterReadAhead;
    };
    for (const Case& c : {Case{"read again", true}, Case{"built ahead", false}}) {
        SCOPED_TRACE(c.what);
        startWithPlainText();
        const int interval = BoardLoadingView::stepFrameInterval();
        const auto restore = qScopeGuard([interval] { BoardLoadingView::setStepFrameInterval(interval); });
        if (c.writtenAfterReadAhead) {
            PersistenceManager::shared().onQueue([] {});
            runSql(path, QStringLiteral("UPDATE plainTextTasks SET modificationDate = modificationDate "
                                        "WHERE id = 'plaintext-0';"));
            BoardLoadingView::setStepFrameInterval(0);
        }
        window = std::make_unique<MainWindow>(*app, *repository);
        QList<double> painted;
        QObject::connect(window->contentView()->loadingView(), &BoardLoadingView::painted, window.get(),
                         [this, &painted] {
                             if (painted.isEmpty() || painted.last() != board().loadingProgress())
                                 painted.append(board().loadingProgress());
                         });
        window->resize(1400, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(loadedWithPlainText());

        // The painted progress only rises and shows the last step; read and
        // built here, it was painted while the tasks were read and built,
        // not only at its fixed steps.
        QStringList shown;
        for (const double p : painted) shown.append(QString::number(p));
        SCOPED_TRACE("painted: " + shown.join(QStringLiteral(", ")).toStdString());
        EXPECT_TRUE(std::is_sorted(painted.begin(), painted.end())) << "progress painted went back";
        EXPECT_TRUE(painted.contains(0.9));
        if (c.writtenAfterReadAhead) {
            const auto whileBuilt =
                std::count_if(painted.begin(), painted.end(), [](double p) { return p > 0 && p < 0.7; });
            EXPECT_GE(whileBuilt, 1) << "nothing painted between the start and the organizing step";
            EXPECT_TRUE(painted.contains(0.7));
        }

        // Every task is on the board, at its stored place.
        ASSERT_EQ(board().tasks().size(), count);
        for (int x = 0; x < count; ++x) {
            const QString id = QStringLiteral("plaintext-%1").arg(x);
            const auto place = board().findTaskLocation(id);
            ASSERT_TRUE(place) << id.toStdString();
            ASSERT_EQ(*place, storedPlace(x)) << id.toStdString();
        }
        closeMainWindow();
    }
}

TEST_F(StartupFrameTest, AChangeStoredWhileTheWindowIsMadeIsOnTheFirstBoard) {
    // Three plain-text tasks an earlier start left, each with its place.
    const QList<Column> columns = Column::defaultColumns();
    const SwimLane lane{QUuid::createUuid(), QStringLiteral("Default"), std::nullopt, 0, std::nullopt, true,
                        QStringLiteral("default_swimlane"), 300};
    ASSERT_TRUE(PersistenceManager::shared().saveBoardConfiguration(columns));
    ASSERT_TRUE(PersistenceManager::shared().saveSwimLaneConfiguration({lane}));
    const QString path = PersistenceManager::shared().databasePath();
    PersistenceManager::resetShared();
    runSql(path, QStringLiteral(
               "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 2)\n"
               "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
               "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
               "SELECT 'plaintext-' || x, 'Task ' || x, '', 757411200 + x, 757411200 + x, 0, 0,\n"
               "    '', '', '', '', '', '' FROM n;\n"
               "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 2)\n"
               "INSERT INTO taskPositions (id, columnId, position, lastUpdated, swimLaneId, isBlocked, taskSource)\n"
               "SELECT 'plaintext-' || x, '%1', x, 757411200 + x, '%2', 0, 'plaintext' FROM n;")
               .arg(uuidText(columns[0].id), uuidText(lane.id)));

    // The application is made (its sources read ahead) and, before its window
    // is up, another program renames a task and moves another.
    startWithPlainText();
    PersistenceManager::shared().onQueue([] {});  // what was read ahead is in
    runSql(path, QStringLiteral("UPDATE plainTextTasks SET name = 'Renamed elsewhere' WHERE id = 'plaintext-0';"
                          "UPDATE taskPositions SET columnId = '%1' WHERE id = 'plaintext-2';")
               .arg(uuidText(columns[1].id)));
    showWindow();
    ASSERT_TRUE(loadedWithPlainText());

    ASSERT_EQ(board().tasks().size(), 3);
    EXPECT_EQ(board().tasks().value(QStringLiteral("plaintext-0"))->name(), QStringLiteral("Renamed elsewhere"));
    const auto moved = board().findTaskLocation(QStringLiteral("plaintext-2"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->first, columns[1].id);
    const auto kept = board().findTaskLocation(QStringLiteral("plaintext-1"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->first, columns[0].id);
}

} // namespace

// Once the first load has put the board up, the names the Prioritize screen
// would show are measured ahead, off the main thread, for its first showing;
// not sooner, so the board's first frames do not share the processor.
TEST_F(StartupFrameTest, TheNamesPrioritizeShowsAreMeasuredAheadOnlyOnceTheBoardIsUp) {
    QList<std::shared_ptr<BaseWorkItem>> tasks;
    for (int i = 0; i < 12; ++i) tasks.append(sourceTask(QStringLiteral("Measured ahead %1").arg(i)));
    startApp(tasks);
    showWindow();
    const QFont font = MatrixCardList::applicationFont();
    const auto measured = [&] {
        return std::count_if(tasks.cbegin(), tasks.cend(), [&](const std::shared_ptr<BaseWorkItem>& task) {
            return MatrixCardDelegate::isMeasuredAhead(task->name(), font);
        });
    };
    for (int i = 0; i < 400 && board().loadingState().kind() != BoardLoadingState::Case::loaded; ++i) {
        settle();
        EXPECT_EQ(measured(), 0);
        m_clock->advance(20);
    }
    ASSERT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loaded);
    settle();
    EXPECT_EQ(measured(), 0);
    runAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return measured() == 12; }, 10000)) << measured();
}
