/*
 * Drives the logging settings pane and the log viewer through clicks, keys and picker changes,
 * then checks what they leave behind: levels in LogManager, values in UserDefaults, spoken
 * announcements, folders recorded by Workspace, clipboard text and the log file on disk. Log
 * writes and viewer reads both finish later than the call that starts them. Tests that touch the
 * log file therefore switch file logging off, or wait for the logger to go idle, before they do
 * so, and viewer tests pump events until loading ends. The pane tests build a new pane whenever
 * they need one, while the viewer tests share one fixture that owns the viewer and the file path.
 */
#include "SettingsTestSupport.h"

#include "core/services/FileLogger.h"
#include "core/services/Preferences.h"
#include "core/updates/Bundle.h"
#include "ui/settings/LogViewer.h"
#include "ui/settings/LoggingSettingsPane.h"
#include "ui/settings/SettingCard.h"
#include "ui/settings/ToggleCard.h"
#include "ui/settings/ToggleSwitch.h"
#include "support/MessageCapture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <optional>

namespace {

class LoggingPaneTest : public SettingsTest {
protected:
    // The pane must really be shown, because the tests ask isVisible() of its cards, grab its
    // buttons and click at their positions. The caller owns it, so leaving the scope closes that
    // showing of the pane.
    std::unique_ptr<LoggingSettingsPane> openPane() {
        auto pane = std::make_unique<LoggingSettingsPane>();
        pane->resize(700, 900);
        pane->show();
        QCoreApplication::processEvents();
        return pane;
    }
    // Finds the caption by its prefix and returns a null string when no label matches, so a
    // missing caption fails the comparison instead of crashing the test.
    static QString currentLevelCaption(QComboBox* picker) {
        // The caption sits in the picker's card.
        for (QLabel* label : picker->parentWidget()->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Current level: "))) return label->text();
        return {};
    }
};

// The log file buttons keep room between their left border and their icon:
// sized to their content alone, the icon stood on the border. Where a
// button's picture first differs from a bare button of the same size is
// where its icon begins.
TEST_F(LoggingPaneTest, TheLogFileButtonsKeepRoomBeforeTheirIcons) {
    auto pane = openPane();
    for (const char* name : {"showInFileManager", "openLogViewer"}) {
        SCOPED_TRACE(name);
        auto* button = pane->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        // A sibling of the real button, so both inherit the same palette, font and style and
        // differ only in what is drawn on them.
        QPushButton bare(button->parentWidget());
        // An auto-default button may be drawn with an extra frame in some styles, which would
        // count as a difference at the border.
        bare.setAutoDefault(false);
        bare.setGeometry(button->geometry());
        bare.show();
        const QImage drawn = button->grab().toImage();
        const QImage face = bare.grab().toImage();
        // The scan below uses one set of coordinates for both images, so unequal sizes would read
        // pixels outside one of them.
        ASSERT_EQ(drawn.size(), face.size());
        int first = 0;
        // A column differs once one of its pixels is more than 40 grey steps away from the bare
        // button. Grey 200 against 170 is passed over as shading, 200 against 150 counts.
        const auto differs = [&](int x) {
            for (int y = 0; y < drawn.height(); ++y)
                if (std::abs(qGray(drawn.pixel(x, y)) - qGray(face.pixel(x, y))) > 40) return true;
            return false;
        };
        while (first < drawn.width() && !differs(first)) ++first;
        EXPECT_GE(first, 8) << "the icon begins " << first << " px from the border";
        // If no column differs, first ends at the full width: on a button 200 px wide, 200 passes
        // the check for 8 but fails this one for 100. Without it a button with no icon would pass.
        EXPECT_LT(first, drawn.width() / 2) << "the icon is drawn";
    }
}

TEST_F(LoggingPaneTest, ChoosingALevelSetsStoresAndAnnouncesOnce) {
    auto pane = openPane();
    // The spies are attached after the pane is open, so they count just the changes made by the
    // choices below.
    QSignalSpy minimum(&LogManager::shared(), &LogManager::minimumLogLevelChanged);
    QSignalSpy file(&LogManager::shared(), &LogManager::fileLogLevelChanged);
    // The order matters, not only the words: the row index is the number stored in the
    // preferences, from 0 for the fewest messages to 4 for all of them.
    const QStringList names{"Critical Errors", "All Errors", "Notice & Above", "Info & Above", "Debug (All)"};
    for (QComboBox* picker : {pane->levelPicker(), pane->fileLevelPicker()}) {
        QStringList items;
        for (int i = 0; i < picker->count(); ++i) items.append(picker->itemText(i));
        EXPECT_EQ(items, names);
    }
    EXPECT_EQ(currentLevelCaption(pane->levelPicker()), "Current level: Info & Above");

    // QComboBox signals only a real change of index. The pane opened on Info & Above, row 3, so
    // choosing row 4 does reach the handler.
    pane->levelPicker()->setCurrentIndex(4);
    EXPECT_EQ(LogManager::shared().minimumLogLevel(), LogLevel::debug);
    EXPECT_EQ(UserDefaults::standard().integerValue(Preferences::minimumLogLevel.name()), 4);
    EXPECT_EQ(spoken().last(), "Minimum log level set to Debug (All)");
    EXPECT_EQ(currentLevelCaption(pane->levelPicker()), "Current level: Debug (All)");
    EXPECT_EQ(pane->levelPicker()->accessibleDescription(),
              "Set the minimum logging level for the application. Current level is Debug (All).");

    pane->fileLevelPicker()->setCurrentIndex(0);
    EXPECT_EQ(LogManager::shared().fileLogLevel(), LogLevel::fault);
    EXPECT_EQ(UserDefaults::standard().integerValue(Preferences::fileLogLevel.name()), 0);
    EXPECT_EQ(spoken().last(), "File log level set to Critical Errors");
    // The two levels act independently.
    EXPECT_EQ(LogManager::shared().minimumLogLevel(), LogLevel::debug);
    // Counted after both choices, so a picker that also set the other level to a new value would
    // show up here as a count of 2.
    EXPECT_EQ(minimum.count(), 1);
    EXPECT_EQ(file.count(), 1);

    // The level already chosen changes nothing and says nothing.
    Announcer::shared().clearRecent();
    // Emitted by hand because setCurrentIndex() with the current row emits nothing. This way the
    // handler does run and must itself notice that the level is unchanged.
    emit pane->levelPicker()->currentIndexChanged(4);
    emit pane->fileLevelPicker()->currentIndexChanged(0);
    EXPECT_EQ(minimum.count(), 1);
    EXPECT_EQ(file.count(), 1);
    EXPECT_TRUE(spoken().isEmpty());
}

TEST_F(LoggingPaneTest, TheFileSwitchHidesTheFileCardsStopsWritingAndLastsOnlyThisRun) {
    // The error logged further down is deliberate, so it is declared before anything logs it.
    MessageCapture::expectInTest(QStringLiteral("must not reach the file"));
    {
        auto pane = openPane();
        EXPECT_TRUE(pane->fileLoggingCard()->isOn());
        EXPECT_TRUE(pane->fileLevelCard()->isVisible());
        EXPECT_TRUE(pane->logFileCard()->isVisible());
        // Chosen before the switch goes off, so that the second pane can show that the file level
        // outlives the switch.
        pane->fileLevelPicker()->setCurrentIndex(4);

        QTest::mouseClick(pane->fileLoggingCard()->toggle(), Qt::LeftButton);
        EXPECT_FALSE(LogManager::shared().isFileLoggingEnabled());
        EXPECT_EQ(UserDefaults::standard().boolValue(Preferences::fileLoggingEnabled.name()), false);
        EXPECT_EQ(spoken().last(), "File logging disabled");
        EXPECT_FALSE(pane->fileLevelCard()->isVisible());
        EXPECT_FALSE(pane->logFileCard()->isVisible());

        // Nothing reaches the file while the switch is off.
        FileLogger::waitUntilIdle();
        const QString path = *FileLogger::fileURL();
        // Removed only after the pending writes are done, so a file found here later can only come
        // from a write made after this line.
        QFile::remove(path);
        Log::error(QStringLiteral("must not reach the file"));
        // Without this wait the check could pass merely because the write was still queued.
        FileLogger::waitUntilIdle();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    {
        // A pane made later in the same run shows the switch off; the file level is kept.
        auto pane = openPane();
        EXPECT_FALSE(pane->fileLoggingCard()->isOn());
        QTest::mouseClick(pane->fileLoggingCard()->toggle(), Qt::LeftButton);
        EXPECT_EQ(spoken().last(), "File logging enabled");
        EXPECT_TRUE(pane->fileLevelCard()->isVisible());
        EXPECT_EQ(pane->fileLevelPicker()->currentText(), "Debug (All)");
        // Off once more, which stores false again. The start simulated below then has a stored
        // value to disregard; left on, the last check would prove nothing.
        QTest::mouseClick(pane->fileLoggingCard()->toggle(), Qt::LeftButton);
    }
    // At the next start file logging is on again, whatever was stored.
    LogManager::resetShared();
    // Both earlier panes were destroyed at the end of their blocks, so this one is built entirely
    // on the state after the reset.
    auto pane = openPane();
    EXPECT_TRUE(pane->fileLoggingCard()->isOn());
    EXPECT_TRUE(LogManager::shared().isFileLoggingEnabled());
}

TEST_F(LoggingPaneTest, RevealOpenViewerVersionLevelsAndTheAppearanceAnnouncement) {
    auto pane = openPane();
    ASSERT_TRUE(pane->showInFileManagerButton());
    EXPECT_EQ(pane->showInFileManagerButton()->text(), "Show in File Manager");
    QTest::mouseClick(pane->showInFileManagerButton(), Qt::LeftButton);
    ASSERT_EQ(Workspace::shared().recordedUrls().size(), 1);
    EXPECT_EQ(Workspace::shared().recordedUrls().first().toLocalFile(), QFileInfo(*FileLogger::fileURL()).absolutePath());

    EXPECT_EQ(pane->versionLabel()->text(), "Version " + Bundle::main().releaseVersionNumber());
    EXPECT_EQ(LoggingSettingsPane::rowTitle(LogLevel::fault), QString::fromUtf8("\xF0\x9F\x94\xA5 Critical Errors"));
    EXPECT_EQ(LoggingSettingsPane::rowTitle(LogLevel::notice), QString::fromUtf8("\xE2\x9A\xA0\xEF\xB8\x8F Notice & Above"));
    EXPECT_EQ(LoggingSettingsPane::levelDescription(LogLevel::debug), "All messages including detailed debug information");

    // Each showing schedules its own announcement half a second later.
    const QString appearance = "Logging settings page. Use the log level picker to set the minimum logging level.";
    EXPECT_FALSE(spoken().contains(appearance));
    pane->hide();
    pane->show();
    // openPane() made the first showing and show() the second, both at the same instant of the
    // test clock. Hiding the pane does not cancel the first announcement, so neither is heard at
    // 499 ms and both are at 500 ms, which gives the count of 2.
    m_clock->advance(499);
    EXPECT_FALSE(spoken().contains(appearance));
    m_clock->advance(1);
    EXPECT_EQ(spoken().count(appearance), 2);

    QTest::mouseClick(pane->openLogViewerButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->logViewer());
    EXPECT_TRUE(pane->logViewer()->isVisible());
    // Opening the viewer starts a read in the background; it is allowed to finish before the
    // viewer closes.
    pump([&] { return !pane->logViewer()->isLoading(); });
    pane->logViewer()->close();
}

// "Show in File Manager" shows the log file's folder however far the logger
// has got: before it has made its folder (early in a run, or with file
// logging off) the folder is made and shown; where something that is not a
// folder stands in its place, the user is told and nothing is opened.
TEST_F(LoggingPaneTest, ShowInFileManagerShowsTheLogFolderMadeOrNotYet) {
    // Only the test touches the folder.
    LogManager::shared().setFileLoggingEnabled(false);
    // A write still queued from before the switch went off could otherwise recreate the folder
    // that a case has just removed.
    FileLogger::waitUntilIdle();
    const QString file = *FileLogger::fileURL();
    const QString folder = QFileInfo(file).absolutePath();
    // One starting state of the disk: prepare() sets it up before the pane opens, and shown tells
    // whether the click should open the folder or report a problem.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool shown;
    };
    const Case cases[] = {
        {"no folder yet", [&] { ASSERT_TRUE(QDir(folder).removeRecursively()); }, true},
        {"folder and file there",
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder));
             QFile log(file);
             ASSERT_TRUE(log.open(QIODevice::WriteOnly));
         },
         true},
        {"a file where the folder belongs",
         [&] {
             ASSERT_TRUE(QDir(folder).removeRecursively());
             QFile blocker(folder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT inside prepare() leaves only the lambda, so the checks below still run
        // and may fail as well; the first failure reported is the one to look at.
        c.prepare();
        Workspace::shared().clearRecorded();
        auto pane = openPane();
        // Starts after the pane has opened, so the lines it holds come from the click and not from
        // building the pane.
        LogCapture log;
        QTest::mouseClick(pane->showInFileManagerButton(), Qt::LeftButton);
        // Looked up straight after the click, so the box has to be shown without blocking: with
        // exec() the click would not return until somebody closed it. The pane is new for each
        // case, so a box from an earlier case cannot be found here.
        auto* problem = pane->findChild<QMessageBox*>(QStringLiteral("logFolderProblem"));
        if (c.shown) {
            ASSERT_EQ(Workspace::shared().recordedUrls().size(), 1);
            EXPECT_EQ(Workspace::shared().recordedUrls().first().toLocalFile(), folder);
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_FALSE(problem);
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QStringLiteral("\n")).toStdString();
        } else {
            EXPECT_TRUE(Workspace::shared().recordedUrls().isEmpty());
            ASSERT_TRUE(problem);
            EXPECT_TRUE(problem->isVisible());
            EXPECT_TRUE(problem->text().contains(folder));
            EXPECT_TRUE(QFileInfo(folder).isFile()) << "what stood in the folder's place was changed";
            EXPECT_TRUE(log.contains(QStringLiteral("Could not create the log folder")));
            problem->close();
            // Frees the path again, since a file left there would keep later tests from making the
            // folder.
            ASSERT_TRUE(QFile::remove(folder));
        }
    }
}

// Each test starts with the folder in place, no log file and the logger silent, so what the viewer
// reads is exactly what writeLog() put there.
class LogViewerTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Only the test writes the file.
        LogManager::shared().setFileLoggingEnabled(false);
        // Comes before the removal below, because a write still queued could bring the file back.
        FileLogger::waitUntilIdle();
        path = *FileLogger::fileURL();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
    }
    void TearDown() override {
        // The viewer goes first, while everything the base fixture set up is still in place.
        viewer.reset();
        SettingsTest::TearDown();
    }
    // Replaces the whole content of the file, by default the log at path. The data is flushed when
    // the QFile goes out of scope, so a read started after the call sees all of it.
    void writeLog(const QByteArray& text, const QString& file = {}) {
        QFile out(file.isEmpty() ? path : file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    }
    void open() {
        viewer = std::make_unique<LogViewer>();
        // Attached before show(), which starts the read; attached later, it would miss the change
        // to true that open() checks for.
        QSignalSpy loading(viewer.get(), &LogViewer::loadingChanged);
        viewer->show();
        waitLoaded();
        // The read runs off the main thread: the progress indicator shows until it arrives.
        ASSERT_GE(loading.count(), 2);
        EXPECT_TRUE(loading.first().first().toBool());
        EXPECT_FALSE(loading.last().first().toBool());
    }
    // Relies on the action just before it having raised the loading flag before returning. Were
    // the flag raised in a later turn, this wait would end at once and the old text would be
    // checked.
    void waitLoaded() { pump([&] { return !viewer->isLoading(); }); }

    QString path;
    std::unique_ptr<LogViewer> viewer;
};

TEST_F(LogViewerTest, ShowsTheFileTheMissingFileTextOrTheEmptyView) {
    open();
    EXPECT_EQ(viewer->currentView(), "text");
    EXPECT_EQ(viewer->textView()->toPlainText(), "Log file does not exist yet.");
    viewer.reset();

    // An existing file of zero bytes is a different case from the missing file above and gets its
    // own view instead of a message.
    writeLog("");
    open();
    EXPECT_EQ(viewer->currentView(), "empty");
    EXPECT_EQ(viewer->logContent(), QString());
    viewer.reset();

    // The tags must come through as written: log text is not to be interpreted as rich text.
    writeLog("[2025-01-01 09:00:00.000] [INFO] [General] [A.cpp:1 f] <b>not bold</b>\nsecond line\n");
    open();
    EXPECT_EQ(viewer->currentView(), "text");
    EXPECT_EQ(viewer->textView()->toPlainText(),
              "[2025-01-01 09:00:00.000] [INFO] [General] [A.cpp:1 f] <b>not bold</b>\nsecond line\n");
    EXPECT_TRUE(viewer->textView()->isReadOnly());
    EXPECT_TRUE(viewer->textView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(QFontInfo(viewer->textView()->font()).fixedPitch());
    EXPECT_EQ(viewer->size(), QSize(800, 600));
}

// A log of megabytes goes in over several turns: its beginning shows at
// once at the top, the rest follows, and a refresh meanwhile shows only the
// newer read.
TEST_F(LogViewerTest, ALongLogShowsFromTheTopAndFillsInWhole) {
    // Grows by whole lines until it holds at least 2,097,152 bytes. The accented letter and the
    // emoji take 2 and 4 bytes in UTF-8 but 1 and 2 units in a QString, so the lengths compared
    // below are taken from the decoded text, not from the bytes.
    QByteArray log;
    for (int i = 0; log.size() < 2 * 1024 * 1024; ++i)
        log += QStringLiteral("[2025-01-01 09:00:00.000] [INFO] [Board] line %1 \u00e9\U0001F600\n").arg(i).toUtf8();
    writeLog(log);
    open();
    const QString whole = QString::fromUtf8(log);
    EXPECT_EQ(viewer->logContent(), whole);
    // Loading ends when the read arrives, not when the display is full, so at this point the view
    // holds just a beginning of the text.
    EXPECT_TRUE(whole.startsWith(viewer->textView()->toPlainText()));
    EXPECT_LT(viewer->textView()->document()->characterCount(), whole.size()) << "it all went in in one turn";
    // QTextDocument counts one closing paragraph separator on top of the text, so a full document
    // has size + 1 characters: "newer\n" has 6 and counts 7. Hence greater than, not equal.
    pump([&] { return viewer->textView()->document()->characterCount() > whole.size(); });
    EXPECT_EQ(viewer->textView()->toPlainText(), whole);
    // The later pieces must neither scroll the view nor move the cursor away from the start.
    EXPECT_EQ(viewer->textView()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(viewer->textView()->textCursor().position(), 0);

    writeLog(log);
    QTest::keyClick(viewer.get(), Qt::Key_R, Qt::ControlModifier);
    waitLoaded();
    // Written while the long text may still be going in, as waitLoaded() waits for the read alone.
    writeLog("newer\n");
    QTest::keyClick(viewer.get(), Qt::Key_R, Qt::ControlModifier);
    waitLoaded();
    // Gives pieces left over from the long text time to arrive; without the pause, a late one
    // would go unnoticed.
    QTest::qWait(200);
    EXPECT_EQ(viewer->textView()->toPlainText(), "newer\n");
}

// A read held up (a slow disk) that ends after a later refresh or clear has
// shown its text leaves that newer text on display.
TEST_F(LogViewerTest, AnOlderReadEndingLastLeavesTheNewerTextOnDisplay) {
    const struct {
        const char* action;
        std::function<void(LogViewer&)> act;
    } cases[] = {
        {"refresh", [](LogViewer& v) { QTest::keyClick(&v, Qt::Key_R, Qt::ControlModifier); }},
        {"clear", [](LogViewer& v) { QTest::mouseClick(v.button("clearLogs"), Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Declared before the guard, as is the counter, so both are destroyed after it has run.
        // The reader uses them by reference from another thread and must be finished by then.
        QSemaphore held;
        std::atomic<int> reads{0};
        // However the test ends, the held read is let go before the viewer goes.
        const auto release = qScopeGuard([&] {
            // When the test runs to its end the read has been released already, and this second
            // release just leaves an unused permit.
            held.release();
            QThreadPool::globalInstance()->waitForDone(10000);
        });
        // The function passed in supplies the text in place of the file. The first call blocks
        // until released and then returns the older text; later calls return the newer text at
        // once.
        viewer = std::make_unique<LogViewer>(nullptr, [&]() -> std::optional<QString> {
            if (reads++ == 0) {
                held.acquire();
                return QStringLiteral("older\n");
            }
            return QStringLiteral("newer\n");
        });
        viewer->show();
        // The action must wait until the first read has taken count 0. Otherwise the second read
        // could be the one that is held and the order would be reversed.
        pump([&] { return reads.load() == 1; });
        c.act(*viewer);
        // Ends although the first read is still blocked, so the loading flag has to follow the
        // newest read and not wait for all of them.
        waitLoaded();
        ASSERT_EQ(viewer->logContent(), QStringLiteral("newer\n"));

        held.release();
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
        // The older read has finished on its thread, but its result still has to reach the main
        // thread; the event loop runs here so that it can do its damage if it is going to.
        QTest::qWait(50);
        EXPECT_EQ(viewer->logContent(), QStringLiteral("newer\n"));
        EXPECT_EQ(viewer->textView()->toPlainText(), QStringLiteral("newer\n"));
        EXPECT_FALSE(viewer->isLoading());
        viewer.reset();
    }
}

TEST_F(LogViewerTest, RefreshClearCopyRevealAndCloseFromButtonsAndKeys) {
    writeLog("first\n");
    const QString previous = QFileInfo(path).absolutePath() + "/brevant.previous.log";
    // A second log beside the current one, there to show that clearing leaves it alone.
    writeLog("older\n", previous);
    open();
    EXPECT_EQ(viewer->logContent(), "first\n");

    // Copy replaces whatever the clipboard held.
    Pasteboard::shared().setText("something else");
    QTest::mouseClick(viewer->button("copy"), Qt::LeftButton);
    EXPECT_EQ(Pasteboard::shared().text(), "first\n");

    writeLog("first\nsecond\n");
    QTest::keyClick(viewer.get(), Qt::Key_R, Qt::ControlModifier);
    waitLoaded();
    EXPECT_EQ(viewer->logContent(), "first\nsecond\n");
    writeLog("third\n");
    QTest::mouseClick(viewer->button("refresh"), Qt::LeftButton);
    waitLoaded();
    EXPECT_EQ(viewer->textView()->toPlainText(), "third\n");

    // Clear empties the log file only, and the reload shows the emptied log, every time.
    for (int round = 0; round < 3; ++round) {
        writeLog("line to clear\n");
        // A new spy for each round, so its first entry belongs to this clear and not to an earlier
        // load.
        QSignalSpy loading(viewer.get(), &LogViewer::loadingChanged);
        if (round == 0) QTest::keyClick(viewer.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        else QTest::mouseClick(viewer->button("clearLogs"), Qt::LeftButton);
        // Checked without pumping events: the clear itself has to start the reload before the key
        // press or click returns.
        ASSERT_FALSE(loading.isEmpty());
        EXPECT_TRUE(loading.first().first().toBool());
        pump([&] { return !viewer->isLoading() && viewer->currentView() == "empty"; });
        EXPECT_EQ(QFileInfo(path).size(), 0);
    }
    QFile older(previous);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older\n");

    // Copy while the empty view shows puts an empty text.
    QTest::mouseClick(viewer->button("copy"), Qt::LeftButton);
    // The clipboard text is optional, and "absent" stands in for none at all, so this passes only
    // if an empty text was really put there.
    EXPECT_EQ(Pasteboard::shared().text().value_or("absent"), QString());

    QTest::mouseClick(viewer->button("showInFileManager"), Qt::LeftButton);
    ASSERT_EQ(Workspace::shared().recordedUrls().size(), 1);
    EXPECT_EQ(Workspace::shared().recordedUrls().first().toLocalFile(), QFileInfo(path).absolutePath());

    EXPECT_TRUE(viewer->isVisible());
    // Escape hides the viewer without destroying it, so the same one can be shown again below to
    // try the close button.
    QTest::keyClick(viewer.get(), Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
    viewer->show();
    waitLoaded();
    QTest::mouseClick(viewer->button("close"), Qt::LeftButton);
    EXPECT_FALSE(viewer->isVisible());
}

}  // namespace
