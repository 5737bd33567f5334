// The General pane through its widgets, and how the main window and the
// services that read these preferences react.

#include "app/RealMainWindowSupport.h"

#include "core/app/BrevantApp.h"
#include "core/app/UpdateDialogPresenter.h"
#include "core/board/FilterManager.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "core/updates/UpdateService.h"
#include "ui/app/MainWindow.h"
#include "ui/board/BoardColors.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/app/TextInputShortcutGuard.h"
#include "ui/menus/AppMenus.h"
#include "ui/settings/DayStepperCard.h"
#include "ui/settings/GeneralSettingsPane.h"
#include "ui/settings/LoggingSettingsPane.h"
#include "ui/settings/PressActionButton.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/StepperButton.h"
#include "ui/settings/ToggleCard.h"
#include "ui/settings/ToggleSwitch.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <cstdlib>

namespace {

// Only the progress call is counted; the other calls do nothing, so an update check in a test
// opens no dialog that would wait for an answer.
class CountingPresenter : public UpdateDialogPresenter {
public:
    void showCheckingProgress() override { ++progress; }
    void showUpToDateAlert() override {}
    void showUpdateAvailableAlert(const SemVerVersion&, const SemVerVersion&, const std::optional<QUrl>&) override {}
    void showErrorToast(const UpdateError&) override {}
    int progress = 0;
};

// What the screen shows of a widget, and what the widget paints now, both
// inside its rounded edges.
QRect inner(const QWidget* widget) { return widget->rect().adjusted(10, 10, -10, -10); }

// Grabs from the window system, so it also shows a stale picture when a repaint was missed. The
// rectangle is moved into the window's coordinates, because the grab is made on the top-level
// window. Both this and paintedNow() convert to the same format, so their pixels can be compared.
QImage onScreen(QWidget* widget) {
    const QRect r = inner(widget).translated(widget->mapTo(widget->window(), QPoint(0, 0)));
    return widget->window()
        ->screen()
        ->grabWindow(widget->window()->winId(), r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// grab() makes the widget draw itself on the spot, whether or not it has asked for a repaint. The
// result is what the screen ought to show.
QImage paintedNow(QWidget* widget) {
    return widget->grab(inner(widget)).toImage().convertToFormat(QImage::Format_RGB32);
}

// The screen shows the same picture as a grab of the widget, but for the
// rounding of edges: the window's path draws a card's rotated text and soft
// shadow a level or so apart, in a few dozen pixels. A screen that kept an
// old drawing differs in hundreds (a changed symbol) or thousands.
bool sameDrawing(const QImage& a, const QImage& b) {
    // Images of different size are never the same, which also keeps the pixel loop from reading
    // outside the second one.
    if (a.size() != b.size()) return false;
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // A pixel counts as different once a single colour channel is more than 2 levels off;
            // smaller steps are put down to rounding.
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2)
                ++differing;
        }
    // At most one pixel in a thousand may differ: an area of 200 by 100 allows 20. Multiplying
    // instead of dividing keeps small areas from being rounded, and qsizetype gives the products
    // room.
    return differing * 1000 <= qsizetype(a.width()) * a.height();
}

class GeneralPaneTest : public RealMainWindowTest {
protected:
    // The settings window goes before the main window it was opened beside. The player factory is
    // reset because a test may have installed one that writes to a list local to that test, which
    // no longer exists by now.
    void TearDown() override {
        view.reset();
        closeMainWindow();
        SoundManager::shared().setPlayerFactory({});
        RealMainWindowTest::TearDown();
    }
    // The main window with one flagged task of a project and one completed
    // task on its board, and the settings window beside it.
    void openBoth() {
        // The item counts as completed and comes from the same source as the flagged one, as its
        // id prefix shows. A filter on that source therefore lets both through, which the row for
        // completed tasks depends on.
        auto done = std::make_shared<BaseWorkItem>(
            QStringLiteral("Plain Text-done"), QStringLiteral("done"), std::nullopt, std::nullopt,
            QDateTime(QDate(2025, 1, 8), QTime(9, 0), Qt::UTC), QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC),
            std::nullopt, false, ProjectPtr(), TagPtr(), true, false, std::nullopt, std::nullopt, std::nullopt,
            QStringList(), std::nullopt);
        openMainWindow({sourceTask(QStringLiteral("flagged"), true, QStringLiteral("Household")), done});
        // The presenter is exchanged before any control is used, so a press on Check Now is
        // counted by the fixture instead of opening a real dialog.
        app->setUpdatePresenter(&presenter);
        openSettings();
    }
    // Kept apart from openBoth() so that tests of the pane alone can run without a main window
    // reacting to the preferences.
    void openSettings() {
        view = std::make_unique<SettingsView>();
        view->show();
        QCoreApplication::processEvents();
    }
    // The board's cell that shows the task.
    BoardColumnCell* cellShowing(const QString& id) const {
        // A cell can exist without being visible, so both visibility and the row are checked. The
        // null result is an answer too: tests wait for it to see a task leave the board.
        for (BoardColumnCell* cell : window->findChildren<BoardColumnCell*>())
            if (cell->isVisible() && cell->cellModel()->rowOf(id) >= 0) return cell;
        return nullptr;
    }
    // Selecting comes first because currentPaneWidget() gives whichever pane is shown. Rows that
    // alternate between the two panes therefore call this each time instead of keeping a
    // reference, and the control is on display when the click arrives.
    GeneralSettingsPane& general() {
        view->setSelectedPane(QStringLiteral("general"));
        return *qobject_cast<GeneralSettingsPane*>(view->currentPaneWidget());
    }
    LoggingSettingsPane& logging() {
        view->setSelectedPane(QStringLiteral("logging"));
        return *qobject_cast<LoggingSettingsPane*>(view->currentPaneWidget());
    }
    // The click goes to the switch inside the card, not to the card. A failed ASSERT in a helper
    // leaves only the helper; the calling test goes on and reports its own checks as well.
    static void flip(ToggleCard* card) {
        ASSERT_TRUE(card);
        QTest::mouseClick(card->toggle(), Qt::LeftButton);
    }
    static void press(QAbstractButton* button) {
        ASSERT_TRUE(button);
        // Qt drops clicks on a disabled button without a word, so this turns a press that would do
        // nothing into a failure here, close to its cause.
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Takes the route of a screen reader, through the accessible action and without a mouse event.
    // The panes speak their announcements only on this route, so it can't be replaced by press().
    static void accessiblePress(QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_TRUE(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    static void choose(QComboBox* combo, const QString& text) {
        ASSERT_TRUE(combo);
        // findText() gives -1 for a missing text, and setting that index would clear the
        // selection, so a misspelt entry is stopped before it could store something.
        const int index = combo->findText(text);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
    }
    // Matches the start of the item's text and takes the first hit; callers check for null before
    // they look at the enabled state.
    QAction* organizeItem(const QString& prefix) {
        for (QAction* action : window->menus()->organizeMenu()->actions())
            if (action->text().startsWith(prefix)) return action;
        return nullptr;
    }
    // A key that was never stored gives an invalid variant, which tells it apart from a stored
    // false or 0.
    static QVariant stored(const QString& key) { return UserDefaults::standard().objectForKey(key).value_or(QVariant()); }

    // The application is handed a pointer to this member, so it has to outlive the main window,
    // which TearDown() closes while the fixture still exists.
    CountingPresenter presenter;
    std::unique_ptr<SettingsView> view;
};

// Every control of the General and Logging panes, operated through its
// widget: what it stores and how the main window or the service that reads
// the preference responds.
TEST_F(GeneralPaneTest, EveryControlStoresItsPreferenceAndTheMainWindowReacts) {
    // The task was made 2025-01-01 09:00: eight days old, ageing at the default of 7.
    WorkItem::setClockForTesting([] { return QDateTime(QDate(2025, 1, 9), QTime(10, 0), Qt::UTC); });
    openBoth();
    QStringList sounds;
    // From here on sounds are written to the local list instead of being played. The list must
    // outlast their use, which is why TearDown() takes the factory away.
    SoundManager::shared().setPlayerFactory(recordingFactory(&sounds));
    const QString id = QStringLiteral("Plain Text-flagged");
    BoardColumnCell* cell = cellShowing(id);
    ASSERT_TRUE(cell);
    const WorkItemPtr task = board().task(id);
    ASSERT_TRUE(task);
    ASSERT_TRUE(cellShowing(QStringLiteral("Plain Text-done")));
    MessageCapture log;
    // The main window's reactions are read from its debug records.
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);

    // The board's rows: the screen shows the cell painted anew, and it looks
    // different from before the switch.
    QImage before;
    // Two things must hold: the screen matches a fresh drawing, and it differs from the picture
    // taken before the switch. The first alone would pass for a preference with no visible effect,
    // the second alone for a half-finished repaint. The lambda keeps the last grab in "now", so
    // the second check uses the very picture that matched.
    const auto boardRedrawn = [&] {
        // The window system repaints a moment after the change is asked for.
        const QImage fresh = paintedNow(cell);
        QImage now;
        const bool shown = QTest::qWaitFor([&] { return sameDrawing(now = onScreen(cell), fresh); }, 2000);
        EXPECT_TRUE(shown) << "the screen still shows the old drawing";
        EXPECT_NE(now, before) << "the cell looks as it did";
        return shown && now != before;
    };
    // Reads a single pixel, 3 from the left edge and 12 above the bottom of the cell, and compares
    // colours by name, which leaves transparency out.
    const auto cellBackgroundIs = [&](const QColor& colour) {
        // Near its left edge, clear of the card and its shadow, the cell shows its own background.
        const QPoint foot = cell->mapTo(window.get(), QPoint(3, cell->height() - 12));
        const QColor shown =
            window->screen()->grabWindow(window->winId(), foot.x(), foot.y(), 1, 1).toImage().pixelColor(0, 0);
        EXPECT_EQ(shown.name(), colour.name());
        return shown.name() == colour.name();
    };
    const QPalette palette = cell->palette();
    // The expected colour is built up in the order of the layers: the lane's tint over the window
    // colour, then the cell's tint over the lane. Both start from the cell's own palette, so the
    // check holds under light and dark themes alike.
    const QColor lane = BoardColors::over(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.05);
    const QColor plainCell = BoardColors::over(lane, palette.color(QPalette::Window), 0.1);

    // The actions are stored as functions so that the pane is selected and the control looked up
    // when the row's turn comes, not while the table is being built.
    struct Row {
        const char* control;
        std::function<void()> operate;
        QString key;
        QVariant expected;  // invalid: the control stores nothing
        std::function<bool()> mainWindowReacts;
    };
    // The order matters, since each row inherits what the earlier ones stored. The days go from 3
    // to 4 and back to 3, and Check Now runs with the startup check already off. The log levels
    // come last because the row on completed tasks reads a debug record that a higher level would
    // hold back.
    const QList<Row> rows{
        {"Completed Tasks History +", [&] { press(general().stepper("retrievalDays")->plusButton()); },
         "retrievalDays", QVariant::fromValue(qint64(4)),
         // The task sources read the number of days as a real when they fetch.
         [] { return UserDefaults::standard().realValue("retrievalDays") == 4.0; }},
        {"Completed Tasks History -", [&] { press(general().stepper("retrievalDays")->minusButton()); },
         "retrievalDays", QVariant::fromValue(qint64(3)),
         [] { return UserDefaults::standard().realValue("retrievalDays") == 3.0; }},
        {"Task Aging Warning +", [&] { press(general().stepper("workAgeWarningDays")->plusButton()); },
         "workAgeWarningDays", QVariant::fromValue(qint64(8)),
         // An 8-day-old card stops counting as ageing at a threshold of 8.
         [&] { return !task->isAging() && boardRedrawn(); }},
        // The switch narrows filter results: with a filter on that both
        // tasks pass, the completed one leaves the board at once.
        {"Filter Out Completed Tasks",
         [&] {
             // The switch only acts on filter results, so a filter is turned on first. The wait
             // confirms that the completed task is still shown with it; otherwise its later
             // absence could be the filter's doing.
             board().filterManager().toggleSourceFilter(FilterManager::taskSourceIdentifier(*task));
             EXPECT_TRUE(QTest::qWaitFor([&] { return cellShowing(QStringLiteral("Plain Text-done")); }, 2000));
             flip(general().toggleCard("excludeDoneTasksFromFilter"));
         },
         "excludeDoneTasksFromFilter", true,
         [&] {
             const bool hidden = log.contains(QStringLiteral("ContentView: Tag filters updated, refreshing UI")) &&
                                 QTest::qWaitFor([&] { return !cellShowing(QStringLiteral("Plain Text-done")); }, 2000);
             // The filter is removed again so that the following rows work on an unfiltered board.
             board().filterManager().clearSourceFilters();
             return hidden;
         }},
        {"Column Header Backgrounds", [&] { flip(general().toggleCard("useColumnHeaderColorAsBackground")); },
         "useColumnHeaderColorAsBackground", false, [&] { return boardRedrawn() && cellBackgroundIs(plainCell); }},
        {"Flagged Item Effects", [&] { flip(general().toggleCard("showFlaggedEffects")); }, "showFlaggedEffects",
         false, [&] { return boardRedrawn(); }},
        {"Project Information", [&] { flip(general().toggleCard("showProjectInfo")); }, "showProjectInfo", false,
         [&] { return !BrevantApp::showProjectInfo() && boardRedrawn(); }},
        {"Task Movement Sounds", [&] { flip(general().toggleCard("soundsEnabled")); }, "soundsEnabled", false,
         [&] {
             // The switch silences only the sound: the recorded list stays empty, while the text
             // that goes with the move is still spoken.
             SoundManager::shared().playSound(SoundManager::SoundType::columnMove, QStringLiteral("Moved"));
             return sounds.isEmpty() && spoken().contains(QStringLiteral("Moved"));
         }},
        {"Space Bar Navigation", [&] { flip(general().toggleCard("enableSpaceToMoveNext")); },
         "enableSpaceToMoveNext", false,
         [&] { return organizeItem("Move Task to Next Column (Space)") &&
                      !organizeItem("Move Task to Next Column (Space)")->isEnabled(); }},
        {"Quick Complete", [&] { flip(general().toggleCard("enableCmdShiftEnterToComplete")); },
         "enableCmdShiftEnterToComplete", false,
         [&] { return organizeItem("Move Task to Done Column") && !organizeItem("Move Task to Done Column")->isEnabled(); }},
        {"Check for Updates on Startup", [&] { flip(general().toggleCard("brevant_check_updates_on_startup")); },
         "brevant_check_updates_on_startup", false, [] { return !UpdateService::shared().isAutoCheckEnabled(); }},
        {"Check Now", [&] { press(general().checkNowButton()); }, "brevant_check_updates_on_startup", false,
         [&] { return updates.checks == 1 && presenter.progress == 1; }},
        {"Reset Guide", [&] { press(general().resetGuideButton()); }, "brevant_first_run_completed", false,
         [&] {
             // The toast is posted after the click has been handled, so the event loop has to run
             // once before it can be seen.
             QCoreApplication::processEvents();
             return ToastManager::shared().isShowing() &&
                    ToastManager::shared().message() == QStringLiteral("Onboarding guide will be shown on next app launch");
         }},
        {"Minimum Log Level", [&] { choose(logging().levelPicker(), "Notice & Above"); }, "brevant.minimumLogLevel",
         QVariant::fromValue(qint64(2)), [] { return LogManager::shared().minimumLogLevel() == LogLevel::notice; }},
        {"File Log Level", [&] { choose(logging().fileLevelPicker(), "All Errors"); }, "brevant.fileLogLevel",
         QVariant::fromValue(qint64(1)),
         [] { return LogManager::shared().fileLogLevel() == LogLevel::error && !LogManager::shared().shouldLogToFile(LogLevel::notice); }},
        {"Enable File Logging", [&] { flip(logging().fileLoggingCard()); }, "brevant.fileLoggingEnabled", false,
         [] { return !LogManager::shared().isFileLoggingEnabled() && !LogManager::shared().shouldLogToFile(LogLevel::error); }},
    };
    // The starting state is checked because two rows depend on it: the ageing row must see the
    // warning end, and the effects row needs a flagged card whose look can change.
    ASSERT_TRUE(task->isAging());
    ASSERT_TRUE(task->isFlagged());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        // The picture is taken anew for every row, right before the control is used, so a change
        // left by an earlier row can't be mistaken for this one's effect.
        before = onScreen(cell);
        row.operate();
        QCoreApplication::processEvents();
        EXPECT_EQ(stored(row.key), row.expected) << stored(row.key).toString().toStdString();
        EXPECT_TRUE(row.mainWindowReacts());
    }
    // What the panes and the main window stored is each a named preference,
    // of its named type, so the readers of that name find it.
    QHash<QString, UserDefaults::Type> named;
    // The declared names and types are collected once, then each stored key is looked up in them.
    // A misspelt key or one written with another type fails here even if the control itself reads
    // it back correctly.
    for (const Preferences::Entry& entry : Preferences::all()) named.insert(entry.name, entry.type);
    for (const QString& key : UserDefaults::standard().keys()) {
        ASSERT_TRUE(named.contains(key)) << key.toStdString() << " is not a named preference";
        EXPECT_EQ(UserDefaults::standard().typeForKey(key), named.value(key)) << key.toStdString();
    }
}

TEST_F(GeneralPaneTest, EmptyPreferencesShowTheDefaultsAndShowingWritesNothing) {
    openSettings();
    GeneralSettingsPane& pane = general();
    EXPECT_EQ(pane.stepper("retrievalDays")->valueLabel()->text(), "3");
    EXPECT_EQ(pane.stepper("retrievalDays")->summaryLabel()->text(), "Fetch completed tasks from the last 3 days");
    EXPECT_EQ(pane.stepper("workAgeWarningDays")->valueLabel()->text(), "7");
    EXPECT_EQ(pane.stepper("workAgeWarningDays")->summaryLabel()->text(), "Warn me when tasks are older than 7 days");
    const QStringList on{"useColumnHeaderColorAsBackground", "showFlaggedEffects", "showProjectInfo", "soundsEnabled",
                         "enableSpaceToMoveNext", "enableCmdShiftEnterToComplete", "brevant_check_updates_on_startup"};
    for (const QString& key : on) {
        ASSERT_TRUE(pane.toggleCard(key)) << key.toStdString();
        EXPECT_TRUE(pane.toggleCard(key)->isOn()) << key.toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(pane.toggleCard(key))->text(QAccessible::Value), "Enabled");
    }
    EXPECT_FALSE(pane.toggleCard("excludeDoneTasksFromFilter")->isOn());
    // Showing a default must not store it. If it did, the value would count as the user's choice
    // from then on, and a later change of the default would not reach that user.
    EXPECT_TRUE(UserDefaults::standard().keys().isEmpty()) << UserDefaults::standard().keys().join(",").toStdString();
}

TEST_F(GeneralPaneTest, SteppersStayInRangeShowOutOfRangeValuesAndReReadEachPress) {
    openSettings();
    DayStepperCard* days = general().stepper("retrievalDays");
    struct Case {
        qint64 stored;
        bool minusEnabled;
        bool plusEnabled;
    };
    // The range is 1 to 14. At an end, or beyond it, only the button that leads back is enabled: 0
    // allows plus, 20 allows minus, and 7 allows both. A value outside the range is shown as it
    // is, not pulled in.
    for (const Case& c : QList<Case>{{1, false, true}, {14, true, false}, {0, false, true}, {20, true, false}, {7, true, true}}) {
        // The preference is written directly while the card is open, so the checks that follow
        // also show that the card follows changes made elsewhere.
        UserDefaults::standard().setInteger("retrievalDays", c.stored);
        EXPECT_EQ(days->valueLabel()->text(), QString::number(c.stored));
        EXPECT_EQ(days->summaryLabel()->text(), "Fetch completed tasks from the last " + QString::number(c.stored) + " days");
        EXPECT_EQ(days->minusButton()->isEnabled(), c.minusEnabled) << c.stored;
        EXPECT_EQ(days->plusButton()->isEnabled(), c.plusEnabled) << c.stored;
    }
    UserDefaults::standard().setInteger("retrievalDays", 0);
    // The press steps from the value now stored: 0 becomes 1, and below 20 becomes 19 and not 14.
    // Stepping back toward the range goes one day at a time instead of jumping to its end.
    press(days->plusButton());
    EXPECT_EQ(UserDefaults::standard().integerValue("retrievalDays"), 1);
    UserDefaults::standard().setInteger("retrievalDays", 20);
    press(days->minusButton());
    EXPECT_EQ(UserDefaults::standard().integerValue("retrievalDays"), 19);
    UserDefaults::standard().setInteger("retrievalDays", 13);
    press(days->plusButton());
    EXPECT_EQ(UserDefaults::standard().integerValue("retrievalDays"), 14);
    // Reaching the limit by a press disables the button at once, just as loading that value does.
    EXPECT_FALSE(days->plusButton()->isEnabled());
    UserDefaults::standard().setInteger("retrievalDays", 2);
    press(days->minusButton());
    EXPECT_EQ(UserDefaults::standard().integerValue("retrievalDays"), 1);
    EXPECT_FALSE(days->minusButton()->isEnabled());
    // The summary puts the number into a fixed sentence, so one day also reads "days".
    EXPECT_EQ(days->summaryLabel()->text(), "Fetch completed tasks from the last 1 days");
}

// A stepper shows the value the program goes by, not the stored one: an
// ageing threshold not above 0 counts as 7 days, and the sources take a
// fraction of a day as it is. A press steps to the whole day next to it.
TEST_F(GeneralPaneTest, SteppersShowTheValueTheProgramUsesAndStepFromIt) {
    openSettings();
    struct Case {
        const char* key;
        QVariant stored;
        QString shown;
        qint64 afterMinus;
        qint64 afterPlus;
    };
    // Both 0 and -2 are shown as 7, so the presses give 6 and 8, not -1 and 1. From 5.5 the
    // neighbours are 5 and 6; from 13.25 they are 13 and 14, and 14 is still within the range.
    const Case cases[] = {
        {"workAgeWarningDays", QVariant::fromValue(qint64(0)), "7", 6, 8},
        {"workAgeWarningDays", QVariant::fromValue(qint64(-2)), "7", 6, 8},
        {"retrievalDays", 5.5, "5.5", 5, 6},
        {"retrievalDays", 13.25, "13.25", 13, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        DayStepperCard* stepper = general().stepper(c.key);
        ASSERT_TRUE(stepper);
        for (const auto& [button, expected] : {std::pair{stepper->minusButton(), c.afterMinus},
                                               std::pair{stepper->plusButton(), c.afterPlus}}) {
            // The value is written again for each button; otherwise plus would start from the
            // whole number that minus had just stored.
            UserDefaults::standard().setValue(c.key, c.stored);
            EXPECT_EQ(stepper->valueLabel()->text(), c.shown);
            EXPECT_TRUE(stepper->summaryLabel()->text().endsWith(" " + c.shown + " days"))
                << stepper->summaryLabel()->text().toStdString();
            press(button);
            EXPECT_EQ(UserDefaults::standard().integerValue(c.key), expected);
            EXPECT_EQ(stepper->valueLabel()->text(), QString::number(expected));
        }
    }
}

TEST_F(GeneralPaneTest, OnlyTheFilterSwitchPostsTagFilterUpdated) {
    QList<QVariant> objects;
    int posts = 0;
    // Declared after the counter and the list that the observer writes to, so it is destroyed
    // before them.
    QObject scope;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::tagFilterUpdated, &scope, [&](const Notification& n) {
        ++posts;
        objects.append(n.object);
        EXPECT_TRUE(n.userInfo.isEmpty());
    });
    openSettings();
    GeneralSettingsPane& pane = general();
    EXPECT_EQ(posts, 0);
    flip(pane.toggleCard("useColumnHeaderColorAsBackground"));
    flip(pane.toggleCard("showFlaggedEffects"));
    press(pane.stepper("workAgeWarningDays")->plusButton());
    // Up to here four other controls have been used, two switches and two steppers, and none of
    // them may announce a filter change.
    press(pane.stepper("retrievalDays")->minusButton());
    EXPECT_EQ(posts, 0);
    flip(pane.toggleCard("excludeDoneTasksFromFilter"));
    // The second flip turns the switch off again. Both directions change what the filter lets
    // through, so both must post, which makes two.
    flip(pane.toggleCard("excludeDoneTasksFromFilter"));
    EXPECT_EQ(posts, 2);
    // The post carries no object; whoever receives it has to read the preference itself.
    for (const QVariant& object : objects) EXPECT_FALSE(object.isValid());
}

TEST_F(GeneralPaneTest, CheckNowPostsOnEveryPressWhateverTheSwitch) {
    openSettings();
    int posts = 0;
    QObject scope;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::checkForUpdatesRequested, &scope,
                                                    [&](const Notification&) { ++posts; });
    GeneralSettingsPane& pane = general();
    // The output is caught because the press also prints a line. Comparing the whole text shows
    // one line per press and nothing printed by the flip in between.
    testing::internal::CaptureStdout();
    press(pane.checkNowButton());
    flip(pane.toggleCard("brevant_check_updates_on_startup"));
    // The second press comes with the startup check switched off: that switch governs only the
    // automatic check, not a request made by hand.
    press(pane.checkNowButton());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(out, "[Settings] Check Now button pressed\n[Settings] Check Now button pressed\n");
}

TEST_F(GeneralPaneTest, ResetStoresTheFlagBeforeItsToastIsPosted) {
    UserDefaults::standard().setBool("brevant_first_run_completed", true);
    openSettings();
    // Left empty until the toast arrives, so "not posted yet" can be told apart from "posted while
    // the flag was false".
    std::optional<bool> flagWhenPosted;
    QObject scope;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::showToastNotification, &scope, [&](const Notification& n) {
        flagWhenPosted = UserDefaults::standard().boolValue("brevant_first_run_completed");
        EXPECT_EQ(n.object.toString(), "Onboarding guide will be shown on next app launch");
    });
    press(general().resetGuideButton());
    EXPECT_FALSE(flagWhenPosted.has_value());  // deferred past the click
    QCoreApplication::processEvents();
    // An empty optional doesn't equal false, so this passes only if the toast was posted and the
    // flag had been cleared by then.
    EXPECT_EQ(flagWhenPosted, false);
    // A pointer click shows the toast but doesn't speak the longer text, which is kept for the
    // screen reader's press.
    EXPECT_TRUE(spoken().filter("Onboarding guide has been reset").isEmpty());
}

// A screen reader can bring the keyboard to "Reset Guide", and Return there
// resets the guide, as Space does.
TEST_F(GeneralPaneTest, ReturnOnTheFocusedResetGuideResetsIt) {
    UserDefaults::standard().setBool("brevant_first_run_completed", true);
    TextInputShortcutGuard keys;  // as the application installs it
    // The guard sees key events before the widgets do. It is local to the test, and Qt drops an
    // event filter when its object is destroyed, so later tests run without it.
    qApp->installEventFilter(&keys);
    openSettings();
    PressActionButton* reset = general().resetGuideButton();
    // Keyboard focus is reported only inside the active window, so the window must be made active
    // before the focus is moved and checked.
    QApplication::setActiveWindow(view.get());
    // A screen reader moves the keyboard there, as Orca does for its user.
    QAccessible::queryAccessibleInterface(reset)->actionInterface()->doAction(
        QAccessibleActionInterface::setFocusAction());
    ASSERT_EQ(QApplication::focusWidget(), reset);
    // Qt's plain buttons answer to Space, not to Return, so Return is the key that needs its own
    // test, and it is sent with the guard in place.
    QTest::keyClick(reset, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(UserDefaults::standard().boolValue("brevant_first_run_completed"), false);
}

TEST_F(GeneralPaneTest, AnnouncementsComeOnlyFromTheScreenReadersPress) {
    openSettings();
    GeneralSettingsPane& pane = general();
    StepperButton* minus = pane.stepper("retrievalDays")->minusButton();
    press(minus);  // a pointer click: 3 -> 2, nothing said
    EXPECT_TRUE(spoken().isEmpty());
    // The same button as before, now pressed through accessibility: 2 becomes 1, and the spoken
    // text names the new value.
    accessiblePress(minus);
    EXPECT_EQ(UserDefaults::standard().integerValue("retrievalDays"), 1);
    EXPECT_EQ(spoken(), QStringList{"Completed tasks history set to 1 days"});
    // Neither "+" nor the ageing stepper announces.
    accessiblePress(pane.stepper("retrievalDays")->plusButton());
    accessiblePress(pane.stepper("workAgeWarningDays")->minusButton());
    // The count stays at one from the first accessible press, so the two presses in between have
    // changed values without being announced.
    EXPECT_EQ(spoken().size(), 1);
    accessiblePress(pane.resetGuideButton());
    EXPECT_EQ(UserDefaults::standard().boolValue("brevant_first_run_completed"), false);
    EXPECT_EQ(spoken().last(), "Onboarding guide has been reset. It will be shown the next time you launch the app.");
}

TEST_F(GeneralPaneTest, CardsShowBadgesHelpAndValueAndFollowTheCtrlKToggle) {
    openBoth();
    GeneralSettingsPane& pane = general();
    struct Case {
        QString key;
        std::optional<QString> badge;
    };
    for (const Case& c : QList<Case>{{"showProjectInfo", "Ctrl+K"},
                                    {"enableSpaceToMoveNext", "Space"},
                                    {"enableCmdShiftEnterToComplete", "Ctrl+Shift+Return"},
                                    {"soundsEnabled", std::nullopt},
                                    {"excludeDoneTasksFromFilter", std::nullopt}}) {
        ToggleCard* card = pane.toggleCard(c.key);
        ASSERT_TRUE(card);
        // A card without a badge has no label at all, which is turned into nullopt here so that
        // both kinds of card go through one comparison. A label with empty text would not pass for
        // a missing one.
        EXPECT_EQ(card->badgeLabel() ? std::optional<QString>(card->badgeLabel()->text()) : std::nullopt, c.badge)
            << c.key.toStdString();
        EXPECT_FALSE(card->toolTip().isEmpty());
        // The help text is held to be the same for the pointer and for a screen reader, so
        // changing only one of the two fails here.
        EXPECT_EQ(card->accessibleDescription(), card->toolTip());
        EXPECT_EQ(card->accessibleName(), card->title());
    }
    ToggleCard* project = pane.toggleCard("showProjectInfo");
    EXPECT_EQ(project->toolTip(),
              "When enabled, task cards will display their associated project. Toggle with Ctrl+K shortcut.");
    QAction* toggle = AppMenus::actionNamed(window->menus()->viewMenu(), "Toggle Project Display");
    ASSERT_TRUE(toggle);
    // The menu item belongs to the main window, not to the settings. The card has to follow the
    // changed preference while it is open, in its switch and in the value a screen reader reads;
    // the second trigger shows the way back.
    toggle->trigger();
    EXPECT_FALSE(project->isOn());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(project)->text(QAccessible::Value), "Disabled");
    toggle->trigger();
    EXPECT_TRUE(project->isOn());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(project)->text(QAccessible::Value), "Enabled");
}

}  // namespace
