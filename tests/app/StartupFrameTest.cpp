// The start as the window shows it: the loading screen is on screen before
// the board's first load keeps the main thread busy, the progress it shows
// only rises, and the start still ends with every card where it was.
#include "app/RealMainWindowSupport.h"

#include "core/app/SoundManager.h"
#include "core/board/BoardState.h"
#include "ui/app/BoardLoadingView.h"
#include "ui/app/ContentView.h"

#include <QSet>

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

} // namespace
