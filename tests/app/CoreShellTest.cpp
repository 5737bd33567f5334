/*
 * Checks the small services of the shell: view mode names, the ticking clock, toasts,
 * announcements and sounds. Toasts and ticks run on a simulated clock, so their delays are tested
 * to the millisecond without waiting; only the decoding of a real sound file is awaited in real
 * time. The toast, sound and announcer objects are shared across the process, and each sound test
 * therefore has its player factory and search path put back at the end. Several sound tests check
 * the announcement beside the sound, because the spoken text must survive when nothing can be
 * played.
 */
#include "app/ShellTestSupport.h"
#include "core/services/Preferences.h"
#include "core/app/SoundModule.h"

#include <QTest>

#include "core/app/Announce.h"
#include "core/app/BrevantApp.h"
#include "core/app/TimeManager.h"
#include "core/app/ViewMode.h"
#include "core/board/BoardState.h"
#include "platform/SoundResources.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QRegularExpression>

TEST(ViewModeTest, RawValuesTitlesAndIcons) {
    struct Row {
        ViewMode mode;
        const char* raw;
        const char* title;
        const char* icon;
    };
    // Listed in the order allViewModes returns, since the loop compares by index. The first mode's
    // raw value is "kanban" although its title is "Visualize", so the title cannot be used as a
    // key.
    const Row rows[] = {
        {ViewMode::visualize, "kanban", "Visualize", "rectangle.split.3x1"},
        {ViewMode::prioritize, "prioritize", "Prioritize", "inset.filled.topleft.topright.bottomleft.bottomright.rectangle"},
        {ViewMode::analyze, "analyze", "Analyze", "chart.line.uptrend.xyaxis"},
        {ViewMode::optimize, "optimize", "Optimize", "chart.bar.xaxis"},
    };
    // Asserted because the loop indexes four entries.
    ASSERT_EQ(allViewModes().size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(allViewModes()[i], rows[i].mode);
        EXPECT_EQ(viewModeRawValue(rows[i].mode), QString::fromLatin1(rows[i].raw));
        EXPECT_EQ(viewModeFromRawValue(QString::fromLatin1(rows[i].raw)), rows[i].mode);
        EXPECT_EQ(viewModeTitle(rows[i].mode), QString::fromLatin1(rows[i].title));
        EXPECT_EQ(viewModeIcon(rows[i].mode), QString::fromLatin1(rows[i].icon));
    }
    // The lookup takes exact raw values only: a title in lower case, a raw value with a capital
    // and a null string each give an empty result.
    EXPECT_FALSE(viewModeFromRawValue(QStringLiteral("visualize")));
    EXPECT_FALSE(viewModeFromRawValue(QStringLiteral("Kanban")));
    EXPECT_FALSE(viewModeFromRawValue(QString()));
}

class TimeManagerTest : public ShellTest {};

TEST_F(TimeManagerTest, TicksOncePerIntervalWithTheTimeReadAtTheTick) {
    const QDateTime start = m_clock->now();
    auto manager = std::make_unique<TimeManager>(60.0);
    QSignalSpy ticks(manager.get(), &TimeManager::currentTimeChanged);
    EXPECT_EQ(manager->currentTime(), start);
    // One millisecond short of the 60 s interval, so that the next step of 1 ms pins the tick to
    // exactly 60,000.
    m_clock->advance(59'999);
    EXPECT_EQ(ticks.count(), 0);
    m_clock->advance(1);
    ASSERT_EQ(ticks.count(), 1);
    EXPECT_EQ(manager->currentTime(), start.addSecs(60));
    m_clock->advance(60'000);
    EXPECT_EQ(ticks.count(), 2);
    EXPECT_EQ(manager->currentTime(), m_clock->now());
    // A repeating timer that outlived its manager would still be pending after these ten minutes.
    manager.reset();
    m_clock->advance(600'000);
    EXPECT_EQ(m_clock->pendingCount(), 0);
}

class ToastTest : public ShellTest {};

// Times from the first show: it would end at 3000 ms, the second replaces it at 2000 and ends at
// 5000. The checks at 3500 and 5000 show that the first toast's end no longer applies.
TEST_F(ToastTest, ASecondToastReplacesTheFirstInPlaceAndExpiresThreeSecondsLater) {
    ToastManager& toasts = ToastManager::shared();
    QSignalSpy changes(&toasts, &ToastManager::changed);
    toasts.show(QStringLiteral("Preparing logs..."), ToastManager::ToastStyle::info);
    EXPECT_TRUE(toasts.isShowing());
    // The announcement comes 100 ms after the toast appears: nothing at 99, spoken at 100.
    m_clock->advance(99);
    EXPECT_TRUE(spoken().isEmpty());
    m_clock->advance(1);
    EXPECT_EQ(spoken(), QStringList{"Info: Preparing logs..."});
    EXPECT_EQ(priorityOf("Info: Preparing logs..."), Announcer::Priority::High);

    m_clock->advance(1900);  // 2 s after the first
    // Drops the signals of the first toast, so the count below belongs to the replacement alone; a
    // hide followed by a show would give 2.
    changes.clear();
    toasts.show(QStringLiteral("Plain text tasks are disabled in settings"), ToastManager::ToastStyle::warning);
    // Replaced without being hidden in between.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(toasts.isShowing());
    EXPECT_EQ(toasts.style(), ToastManager::ToastStyle::warning);
    EXPECT_EQ(toasts.accessibilityLabel(), "Warning notification: Plain text tasks are disabled in settings");
    m_clock->advance(1500);  // past the first toast's end
    EXPECT_TRUE(toasts.isShowing());
    m_clock->advance(1500);
    EXPECT_FALSE(toasts.isShowing());
    // Hiding leaves the last message in place, so isShowing and not the text tells whether a toast
    // is up.
    EXPECT_EQ(toasts.message(), "Plain text tasks are disabled in settings");
    EXPECT_EQ(spoken().last(), "Warning: Plain text tasks are disabled in settings");
    // A toast that merely expires says nothing by default.
    EXPECT_FALSE(spoken().contains("Notification dismissed"));
}

TEST_F(ToastTest, DismissingByHandSpeaksAtOnceAndTheLaterExpirySaysNothing) {
    ToastManager& toasts = ToastManager::shared();
    // The last argument asks for the expiry to be announced. It is false here, yet a dismissal by
    // hand is spoken all the same.
    toasts.show(QStringLiteral("Unable to rename the task"), ToastManager::ToastStyle::error, 3.0, true, false);
    m_clock->advance(100);
    EXPECT_EQ(spoken(), QStringList{"Alert: Unable to rename the task"});
    toasts.dismiss();
    EXPECT_FALSE(toasts.isShowing());
    EXPECT_EQ(spoken().last(), "Notification dismissed");
    // Well past the 3 s the toast was given, so an expiry left running would speak a second time.
    m_clock->advance(5000);
    EXPECT_EQ(spoken().count("Notification dismissed"), 1);

    // With the dismissal announced, it comes 0.3 s after the expiry.
    Announcer::shared().clearRecent();
    toasts.show(QStringLiteral("x"), ToastManager::ToastStyle::info, 3.0, true, true);
    // Hidden at 3000 ms but still silent; the words follow at 3300.
    m_clock->advance(3000);
    EXPECT_FALSE(toasts.isShowing());
    EXPECT_FALSE(spoken().contains("Notification dismissed"));
    m_clock->advance(300);
    EXPECT_EQ(spoken().last(), "Notification dismissed");
}

// The kept toast lies beneath the one shown over it and comes back when that one goes, whichever
// way it goes.
TEST_F(ToastTest, AToastKeptUntilDismissedOutlastsAndReturnsAfterOnesShownOverIt) {
    ToastManager& toasts = ToastManager::shared();
    const QString kept = QStringLiteral("Changes to the board cannot be saved");
    toasts.show(kept, ToastManager::ToastStyle::error, ToastManager::untilDismissed);
    // An hour without a change, to show that no time limit applies.
    m_clock->advance(3'600'000);
    EXPECT_TRUE(toasts.isShowing());
    EXPECT_EQ(spoken(), QStringList{"Alert: Changes to the board cannot be saved"});

    // A toast over it shows for its time (or until dismissed), then the kept one is back, unspoken.
    for (const bool dismissedByHand : {false, true}) {
        SCOPED_TRACE(dismissedByHand ? "dismissed by hand" : "expired");
        toasts.show(QStringLiteral("Task moved"), ToastManager::ToastStyle::info);
        // Lets the covering toast's announcement pass. In the expiry case 3000 ms more make 3100,
        // just beyond its 3 s.
        m_clock->advance(100);
        EXPECT_EQ(toasts.message(), "Task moved");
        if (dismissedByHand)
            toasts.dismiss();
        else
            m_clock->advance(3000);
        EXPECT_TRUE(toasts.isShowing());
        EXPECT_EQ(toasts.message(), kept);
        EXPECT_EQ(toasts.style(), ToastManager::ToastStyle::error);
        // Still 1 after both rounds: the first announcement is the only one, as coming back is not
        // a new message.
        EXPECT_EQ(spoken().count("Alert: Changes to the board cannot be saved"), 1);
    }
    // Dismissed itself, it is gone for good.
    toasts.dismiss();
    EXPECT_FALSE(toasts.isShowing());
    // A further toast that comes and goes shows that the dismissed one is not brought back.
    toasts.show(QStringLiteral("Task moved"), ToastManager::ToastStyle::info);
    m_clock->advance(3100);
    EXPECT_FALSE(toasts.isShowing());
    EXPECT_EQ(m_clock->pendingCount(), 0);
}

// Unlike a toast, whose words wait 100 ms, this is spoken without the clock moving.
TEST_F(ToastTest, AnnounceSpeaksAtOnceWithHighPriority) {
    announce(QStringLiteral("Exported 3 tasks to clipboard"));
    EXPECT_EQ(spoken(), QStringList{"Exported 3 tasks to clipboard"});
    EXPECT_EQ(priorityOf("Exported 3 tasks to clipboard"), Announcer::Priority::High);
}

// played collects the sound names through a pointer given to the recording factory, so that
// factory must not outlive the fixture. TearDown clears it along with the search path and the
// static flag, all of which would otherwise reach into the next test.
class SoundTest : public ShellTest {
protected:
    // The module the build made beside the program.
    static QString builtSoundModule() {
        return QStringLiteral(BREVANT_BINARY_DIR "/src/") + QLatin1String(SoundModule::fileName);
    }
    void TearDown() override {
        SoundManager::shared().setPlayerFactory({});
        SoundResources::setSearchPath({});
        RecordingPlayer::stayPlaying = false;
        ShellTest::TearDown();
    }
    QStringList played;
};

TEST_F(SoundTest, SoundsOffSilencesTheSoundButNotTheAnnouncement) {
    SoundManager& sounds = SoundManager::shared();
    sounds.setPlayerFactory(recordingFactory(&played));
    // A fresh installation: the first read stores true.
    EXPECT_FALSE(UserDefaults::standard().contains("soundsEnabled"));
    // Reading the preference is what writes it: the key is absent before this call and holds true
    // after it.
    sounds.playSound(SoundManager::SoundType::completion, QStringLiteral("Task marked complete"));
    EXPECT_EQ(played, QStringList{"completion"});
    EXPECT_EQ(UserDefaults::standard().boolValue("soundsEnabled"), true);
    EXPECT_EQ(spoken(), QStringList{"Task marked complete"});
    // Sound announcements have default priority, while toasts and announce use high.
    EXPECT_EQ(priorityOf("Task marked complete"), Announcer::Priority::Default);

    UserDefaults::standard().setBool("soundsEnabled", false);
    sounds.playSound(SoundManager::SoundType::taskFocus, QStringLiteral("Task focus mode activated"));
    // A null QString is still an argument that was given, so it is posted as "". The call further
    // down leaves the argument out and adds nothing.
    sounds.playSound(SoundManager::SoundType::columnMove, QString());
    EXPECT_EQ(played, QStringList{"completion"});
    // An empty text is still posted; only an absent one is skipped.
    EXPECT_EQ(spoken(), (QStringList{"Task marked complete", "Task focus mode activated", ""}));
    sounds.playSound(SoundManager::SoundType::columnMove);
    EXPECT_EQ(spoken().size(), 3);
}

TEST_F(SoundTest, AMissingSoundIsReportedOnceAndTheOthersStillPlay) {
    // Only three of the five sounds are copied below. The report on error.wav is expected here,
    // and the one on whoosh.wav is counted by the test itself.
    MessageCapture::expectInTest(QStringLiteral("Failed to find sound file: error.wav"));
    QTemporaryDir dir;
    for (const char* name : {"column-move", "swimlane-move", "completion"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/sounds/%1.wav").arg(QLatin1String(name)),
                                dir.path() + QStringLiteral("/%1.wav").arg(QLatin1String(name))));
    SoundResources::setSearchPath(dir.path());
    MessageCapture log;
    SoundManager& sounds = SoundManager::shared();
    sounds.setPlayerFactory(recordingFactory(&played));
    // Missing files are found here, before anything is played.
    sounds.prepareSounds();
    EXPECT_EQ(log.count("Failed to find sound file: whoosh.wav"), 1);
    // Asks for the missing whoosh: no sound and no second report, but the text is spoken.
    sounds.playSound(SoundManager::SoundType::taskFocus, QStringLiteral("Task focus mode exited"));
    sounds.playSound(SoundManager::SoundType::swimlaneMove);
    EXPECT_EQ(played, QStringList{"swimlane-move"});
    EXPECT_EQ(spoken(), QStringList{"Task focus mode exited"});
    EXPECT_EQ(log.count("Failed to find sound file: whoosh.wav"), 1);
}

// A file that is there but cannot be played shows only once loaded.
TEST_F(SoundTest, ASoundThatCannotBePlayedIsReported) {
    QTemporaryDir dir;
    // All five files exist this time, so none can be reported as missing and the only fault is the
    // content of completion.wav.
    for (const char* name : {"column-move", "swimlane-move", "completion", "whoosh", "error"}) {
        QFile file(dir.path() + QStringLiteral("/%1.wav").arg(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (QLatin1String(name) == QLatin1String("completion")) file.write("this is not a sound");
        else ASSERT_TRUE(file.write([&] { QFile wav(QStringLiteral(":/sounds/%1.wav").arg(QLatin1String(name))); wav.open(QIODevice::ReadOnly); return wav.readAll(); }()) > 0);
    }
    SoundResources::setSearchPath(dir.path());
    MessageCapture log;
    // Qt's sound effect says it could not read the file the test broke.
    log.expect(QStringLiteral("QSoundEffect(qaudio): Error decoding source"));
    // Uses the real module, because the recording player never decodes a file.
    SoundManager::shared().setPlayerFactory(SoundModule::factory({builtSoundModule()}));
    SoundManager::shared().prepareSounds();
    const QString failure = QStringLiteral("Failed to create audio player for completion: the sound could not be loaded");
    // Decoding finishes through the real event loop, which the simulated clock does not drive. The
    // wait ends as soon as the report arrives and gives up after 500 rounds of 20 ms, about 10 s.
    for (int i = 0; i < 500 && log.count(failure) == 0; ++i) QTest::qWait(20);
    EXPECT_EQ(log.count(failure), 1);
    // The failure belongs to one sound; its intact neighbours must not be reported with it.
    EXPECT_EQ(log.count(QStringLiteral("Failed to create audio player for column-move: the sound could not be loaded")), 0);
}

// The players come from the module built beside the program, loaded at the
// first sound; a program without a usable one plays nothing, says why once,
// and still speaks every announcement.
TEST_F(SoundTest, PlayersComeFromTheModuleAndWithoutOneNothingPlays) {
    // The four expected messages cover the cases below: no file, a sound the module cannot load, a
    // file that is no library, and a library that is no module.
    MessageCapture::expectInTest(QStringLiteral("Sounds are off: brevant-sounds.so was not found in"));
    MessageCapture::expectInTest(
        QRegularExpression(QStringLiteral("Failed to create audio player for [a-z-]+: the sound could not be loaded")));
    MessageCapture::expectInTest(QStringLiteral("Sounds are off: Cannot load library"));
    MessageCapture::expectInTest(QStringLiteral("is not a sound module of this version of Brevant"));
    QTemporaryDir dir;
    // Bears the module's own file name, so it is refused for its content and not for its name.
    const QString notALibrary = dir.filePath(QLatin1String(SoundModule::fileName));
    QFile junk(notALibrary);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a shared library");
    // Closed so that the bytes are on disk before the file is loaded.
    junk.close();
    // A shared library that is no sound module.
    const QString otherLibrary = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    // If this library were absent, its case would only repeat the "missing" one.
    ASSERT_TRUE(QFileInfo::exists(otherLibrary));
    struct Case {
        const char* what;
        QStringList paths;
        bool plays;
    };
    // The second case shows that the paths are tried in order and a missing one is passed over.
    const Case cases[] = {
        {"the built module", {builtSoundModule()}, true},
        {"missing, then the built module", {dir.filePath(QStringLiteral("none.so")), builtSoundModule()}, true},
        {"missing", {dir.filePath(QStringLiteral("none.so"))}, false},
        {"not a library", {notALibrary}, false},
        {"a library, not the module", {otherLibrary}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCapture log;
        Announcer::shared().clearRecent();
        QList<bool> made;
        // A new factory for each case, so the outcome of one load does not carry over to the next.
        const SoundPlayer::Factory module = SoundModule::factory(c.paths);
        SoundManager& sounds = SoundManager::shared();
        // Wraps the module's factory to note whether each request gave a player. It refers to made
        // and module, locals of this round, and so is taken out again at the end of the loop.
        sounds.setPlayerFactory([&](const QUrl& url) {
            std::unique_ptr<SoundPlayer> player = module(url);
            made.append(player != nullptr);
            return player;
        });
        sounds.playSound(SoundManager::SoundType::completion, QStringLiteral("Task marked complete"));
        sounds.playSound(SoundManager::SoundType::columnMove);
        sounds.playErrorSound();
        // Five entries for three plays: a player is requested once for each of the five sounds,
        // not once per play.
        EXPECT_EQ(made, QList<bool>(5, c.plays));
        // One explanation, though five players were refused.
        EXPECT_EQ(log.lines().filter(QStringLiteral("Sounds are off")).size(), c.plays ? 0 : 1);
        // The other two plays carry no text, so one announcement is the full set, with or without
        // a module.
        EXPECT_EQ(spoken(), QStringList{"Task marked complete"});
        sounds.setPlayerFactory({});
    }
}

TEST_F(SoundTest, ASoundStillPlayingIsNotRestarted) {
    // Makes the recording player claim to be playing still, so the second request finds the sound
    // busy and is dropped instead of being restarted.
    RecordingPlayer::stayPlaying = true;
    SoundManager& sounds = SoundManager::shared();
    sounds.setPlayerFactory(recordingFactory(&played));
    sounds.playSound(SoundManager::SoundType::columnMove);
    sounds.playSound(SoundManager::SoundType::columnMove);
    EXPECT_EQ(played, QStringList{"column-move"});
}

// Follows the board's focus changes through the feedback hook that the app installs on BoardState
// down to the sound and the announcement.
TEST_F(SoundTest, FocusModeOnTheAppsBoardPlaysTheWhooshAndSpeaksEachSwitch) {
    SoundManager::shared().setPlayerFactory(recordingFactory(&played));
    BrevantApp app;
    // The application routes the board's feedback to the sound manager for the whole run.
    struct ResetFeedback {
        // The hook is static and would outlast the app. Declared after app, this object is
        // destroyed before it, so the hook is cleared while the app still exists, even if the test
        // leaves early.
        ~ResetFeedback() { BoardState::setMoveFeedback({}); }
    } resetFeedback;
    BoardState* board = &app.board();

    board->focusTask(QStringLiteral("a"));
    // Counts as a switch of its own: a, b and the first clear make three sounds, and the second
    // clear adds none.
    board->focusTask(QStringLiteral("b"));  // moves on without passing through off
    board->clearTaskFocus();
    board->clearTaskFocus();  // already off: silent
    EXPECT_EQ(played, (QStringList{"whoosh", "whoosh", "whoosh"}));
    EXPECT_EQ(spoken(),
              (QStringList{"Task focus mode activated", "Task focus mode activated", "Task focus mode exited"}));

    // Sounds off: still announced.
    UserDefaults::standard().setBool(Preferences::soundsEnabled.name(), false);
    board->focusTask(QStringLiteral("c"));
    // Focusing the task that already has the focus turns the mode off, so this pair speaks
    // "activated" and then "exited".
    board->focusTask(QStringLiteral("c"));
    EXPECT_EQ(played.size(), 3);
    // mid(3) skips the three announcements made while sounds were on.
    EXPECT_EQ(spoken().mid(3), (QStringList{"Task focus mode activated", "Task focus mode exited"}));
}
