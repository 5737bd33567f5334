/*
 * Tests the guide's screens one by one and in sequence, with fake sources and a fake clock and
 * without the main window. A test sets the fakes, builds a model and a screen or the whole guide,
 * acts through clicks, keys or accessibility actions, and checks the widgets and the model. Probes
 * wait in the automation fake until the test answers them, and delayed steps wait for the clock to
 * be moved, so the order of answer, settle and advance decides what happens. Opened addresses and
 * folders are checked through the shared workspace's record, which keeps earlier entries until it
 * is cleared.
 */
#include "onboarding/OnboardingTestSupport.h"

#include "core/onboarding/FirstRunViewModel.h"
#include "core/updates/UpdateConfig.h"
#include "ui/onboarding/CardButton.h"
#include "ui/onboarding/ClickableText.h"
#include "ui/onboarding/CustomizationScreen.h"
#include "ui/onboarding/FirstRunView.h"
#include "ui/onboarding/OnboardingScreenContainer.h"
#include "ui/onboarding/OnboardingStyle.h"
#include "ui/onboarding/PermissionBanner.h"
#include "ui/onboarding/PermissionsHelpView.h"
#include "ui/onboarding/TaskSourceScreen.h"
#include "ui/onboarding/WelcomeScreen.h"
#include "support/MessageCapture.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {
class ScreensTest : public OnboardingTest {
protected:
    // Creating a model starts its checks, and runAll lets them finish, so the caller gets one past
    // its loading state. The fakes have to be set before this call; a test that wants to see the
    // loading state creates the model itself.
    std::shared_ptr<FirstRunViewModel> readyModel() {
        auto model = FirstRunViewModel::create();
        runAll();
        return model;
    }
    // The default point is null, which for QPoint means (0, 0), and stands for the centre. A click
    // at exactly the top left corner therefore cannot be asked for: (0, 0) lands in the middle,
    // (3, 3) where it says.
    static void click(QWidget* widget, QPoint at = {}) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
};
}  // namespace

// The secondary button needs both a text and an action. The first container has the text but no
// action, the second the action but no text; only the welcome screen has both and gets a button.
TEST_F(ScreensTest, ContainerShowsSubtitleAndSecondaryButtonOnlyWhenGiven) {
    int primary = 0;
    int secondary = 0;
    OnboardingScreenContainer bare(QStringLiteral("Title"), QString(), QStringLiteral("Go"), QStringLiteral("Later"),
                                   [&] { ++primary; }, {}, new QWidget);
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
    EXPECT_EQ(bare.secondaryButton(), nullptr) << "text without an action";
    EXPECT_EQ(bare.width(), 500);
    EXPECT_EQ(bare.accessibleName(), "Brevant Onboarding");
    bare.primaryButton()->click();
    bare.primaryButton()->click();
    EXPECT_EQ(primary, 2) << "no guard against repeated presses";

    OnboardingScreenContainer full(QStringLiteral("Title"), QStringLiteral("Sub"), QStringLiteral("Go"), std::nullopt,
                                   [] {}, [&] { ++secondary; }, new QWidget);
    EXPECT_EQ(full.subtitleLabel()->text(), "Sub");
    EXPECT_EQ(full.secondaryButton(), nullptr) << "action without text";

    WelcomeScreen welcome([&] { ++primary; }, [&] { ++secondary; });
    EXPECT_EQ(welcome.container()->titleLabel()->text(), "Welcome to Brevant 👋");
    EXPECT_EQ(welcome.container()->subtitleLabel()->text(), "Let's get you set up.");
    EXPECT_EQ(welcome.accessibleName(), "Welcome Screen");
    welcome.container()->secondaryButton()->click();
    EXPECT_EQ(welcome.container()->secondaryButton()->text(), "Skip Setup");
    EXPECT_EQ(secondary, 1);
}

TEST_F(ScreensTest, BannerTableOfSourcesAndStatuses) {
    struct Row {
        TaskManagerType type;
        PermissionStatus status;
        const char* sentence;
        const char* button;  // empty: no button at all
        const char* symbol;
    };
    // OmniFocus and Reminders each appear with five statuses, plain text with one. Across the rows
    // the sentence depends on source and status, while button text and symbol depend on the status
    // alone: an unavailable Reminders therefore also offers "Get OmniFocus".
    const Row rows[] = {
        {TaskManagerType::omniFocus, PermissionStatus::notDetermined,
         "Please allow Brevant to access OmniFocus data through the script runner.", "Check Permission", "questionmark.circle"},
        {TaskManagerType::omniFocus, PermissionStatus::denied,
         "Please allow Brevant to access OmniFocus data through the script runner.", "Show in File Manager",
         "exclamationmark.triangle"},
        {TaskManagerType::omniFocus, PermissionStatus::authorized, "✓ OmniFocus integration is ready to use.", "",
         "checkmark.circle"},
        {TaskManagerType::omniFocus, PermissionStatus::restricted, "Permission required to access OmniFocus.",
         "Contact Administrator", "lock"},
        {TaskManagerType::omniFocus, PermissionStatus::notAvailable, "OmniFocus is not installed.", "Get OmniFocus",
         "xmark.circle"},
        {TaskManagerType::reminders, PermissionStatus::notDetermined, "Permission required to access Reminders.",
         "Check Permission", "questionmark.circle"},
        {TaskManagerType::reminders, PermissionStatus::notAvailable, "Permission required to access Reminders.",
         "Get OmniFocus", "xmark.circle"},
        {TaskManagerType::reminders, PermissionStatus::authorized, "✓ Reminders integration is ready to use.", "",
         "checkmark.circle"},
        {TaskManagerType::reminders, PermissionStatus::denied, "Permission to access Reminders was denied.",
         "Show in File Manager", "exclamationmark.triangle"},
        {TaskManagerType::reminders, PermissionStatus::restricted, "Access to Reminders is restricted on this device.",
         "Contact Administrator", "lock"},
        {TaskManagerType::plainText, PermissionStatus::denied, "Plain Text tasks don't require any permissions.",
         "Show in File Manager", "exclamationmark.triangle"},
    };
    for (const Row& row : rows) {
        int pressed = 0;
        PermissionBanner banner(row.type, row.status, [&] { ++pressed; });
        const QString context = taskManagerTypeText(row.type) + " " + permissionStatusLogText(row.status);
        EXPECT_EQ(banner.messageLabel()->text(), QString::fromUtf8(row.sentence)) << context.toStdString();
        EXPECT_EQ(PermissionBanner::symbolName(row.status), row.symbol);
        // An empty text in the table asks for a null button() and also for no push button among
        // the children, so one that is there but not reported would be caught.
        if (*row.button == 0) {
            EXPECT_EQ(banner.button(), nullptr) << context.toStdString();
            EXPECT_TRUE(banner.findChildren<QPushButton*>().isEmpty());
        } else {
            ASSERT_TRUE(banner.button()) << context.toStdString();
            EXPECT_EQ(banner.button()->text(), row.button);
            banner.button()->click();
            EXPECT_EQ(pressed, 1);
        }
    }
    EXPECT_EQ(PermissionBanner::colour(PermissionStatus::authorized), onboarding::green());
    EXPECT_EQ(PermissionBanner::colour(PermissionStatus::denied), PermissionBanner::colour(PermissionStatus::restricted));
    EXPECT_NE(PermissionBanner::colour(PermissionStatus::notDetermined), PermissionBanner::colour(PermissionStatus::denied));

    // A long sentence in a narrow row wraps and the banner grows.
    PermissionBanner wide(TaskManagerType::omniFocus, PermissionStatus::notDetermined, {});
    // Qt gives -1 from heightForWidth when a widget's height does not depend on its width; the
    // size hint then stands in. The height at width 900 is the measure that the layout must exceed
    // at width 200.
    const int oneLine = wide.heightForWidth(900) > 0 ? wide.heightForWidth(900) : wide.sizeHint().height();
    wide.resize(200, 10);
    wide.adjustSize();
    EXPECT_GT(wide.layout()->heightForWidth(200), oneLine);
}

TEST_F(ScreensTest, TaskSourceCardsAndBannersFollowTheModel) {
    // The fakes are set before the model is created, because its checks read them. The refusal in
    // grant matters only later, when the Reminders card is clicked and access is asked for.
    reminders->status = ReminderStore::notDetermined;
    reminders->grant = false;
    automation->installed = false;
    // No runAll here, unlike readyModel(): the checks have not run, so the screen is still
    // loading, with the progress indicator shown and the plain text card hidden.
    auto model = FirstRunViewModel::create();
    TaskSourceScreen screen(model, [] {}, [] {});
    screen.show();
    EXPECT_TRUE(screen.progressIndicator()->isVisible());
    EXPECT_FALSE(screen.plainTextCard()->isVisible());
    EXPECT_FALSE(screen.remindersCard()->isEnabled()) << "unavailable until its check ran";
    // A child counts as visible only if its parents are, so the badge cannot be visible in a
    // hidden card. Either the badge shows or the card as a whole is hidden.
    EXPECT_TRUE(screen.remindersCard()->findChild<QLabel*>("unavailableBadge")->isVisible() ||
                !screen.remindersCard()->isVisible());
    runAll();
    EXPECT_FALSE(screen.progressIndicator()->isVisible());
    EXPECT_TRUE(screen.plainTextCard()->isChecked());
    EXPECT_FALSE(screen.omniFocusCard()->isChecked());
    EXPECT_TRUE(screen.remindersCard()->isEnabled());
    EXPECT_FALSE(screen.remindersCard()->findChild<QLabel*>("unavailableBadge")->isVisible());
    EXPECT_EQ(screen.accessibleName(), "Task Source Selection");

    // Plain text alone cannot be switched off.
    click(screen.plainTextCard());
    EXPECT_TRUE(screen.plainTextCard()->isChecked());

    // OmniFocus without a runner: selectable; its banner leads to the product page.
    click(screen.omniFocusCard());
    ASSERT_TRUE(screen.omniFocusBanner());
    EXPECT_EQ(screen.omniFocusBanner()->status(), PermissionStatus::notAvailable);
    screen.omniFocusBanner()->button()->click();
    EXPECT_EQ(Workspace::shared().recordedUrls(), QList<QUrl>{OnboardingPermissionHandler::omniFocusProductPage()});
    click(screen.omniFocusCard());
    EXPECT_FALSE(screen.omniFocusBanner());

    // Reminders refused: banner "denied"; its button shows the store's folder.
    click(screen.remindersCard());
    runAll();
    ASSERT_TRUE(screen.remindersBanner());
    EXPECT_EQ(screen.remindersBanner()->status(), PermissionStatus::denied);
    // Set this late on purpose: the press has to use the folder as it is now. The record still
    // holds the product page from the OmniFocus step, hence the clearing.
    reminders->folder = TestEnvironment::global().dataHome();
    Workspace::shared().clearRecorded();
    screen.remindersBanner()->button()->click();
    EXPECT_EQ(Workspace::shared().recordedUrls(), QList<QUrl>{QUrl::fromLocalFile(reminders->folder)});
    EXPECT_EQ(reminders->requests, 1) << "a denied banner asks nothing";
    click(screen.remindersCard());
    EXPECT_FALSE(screen.remindersBanner());
}

// A screen reader's toggle chooses a source exactly as a click does: the
// check mark follows the model, never flips on its own.
TEST_F(ScreensTest, AccessibleToggleOfASourceCardChoosesTheSource) {
    reminders->status = ReminderStore::fullAccess;
    automation->installed = false;
    auto model = readyModel();
    TaskSourceScreen screen(model, [] {}, [] {});
    screen.show();
    runAll();
    // Goes through the interface a screen reader uses and sends no mouse event. An ASSERT in the
    // lambda ends only the lambda, so the checks after each call still run.
    auto toggle = [](QWidget* card) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
        EXPECT_TRUE(accessible->state().checkable);
        EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    ASSERT_FALSE(model->selectedSources().isRemindersEnabled);
    toggle(screen.remindersCard());
    // Choosing Reminders involves an access check, so the queued work is run before the result is
    // read. The plain text toggles below take effect at once and are checked without it.
    runAll();
    EXPECT_TRUE(model->selectedSources().isRemindersEnabled);
    EXPECT_TRUE(screen.remindersCard()->isChecked());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(screen.remindersCard())->state().checked);
    // Plain text alone cannot be switched off; with Reminders on it can.
    toggle(screen.plainTextCard());
    EXPECT_FALSE(model->selectedSources().isPlainTextEnabled);
    EXPECT_FALSE(screen.plainTextCard()->isChecked());
    toggle(screen.plainTextCard());
    EXPECT_TRUE(model->selectedSources().isPlainTextEnabled);
    EXPECT_TRUE(screen.plainTextCard()->isChecked());
}

// Walks through the timed steps behind the banner's button in three rounds: granted, refused, and
// refused with the guide closed. Each round answers the probes still open before the next begins,
// or their answers would mix with the new round's steps.
TEST_F(ScreensTest, OmniFocusBannerSequenceWithTheFakeClock) {
    MessageCapture::expectInTest(QStringLiteral("OmniFocus permission check gave up after"));
    auto model = readyModel();
    auto screen = std::make_unique<TaskSourceScreen>(model, [] {}, [] {});
    screen->show();
    click(screen->omniFocusCard());
    ASSERT_TRUE(screen->omniFocusBanner());
    ASSERT_EQ(screen->omniFocusBanner()->status(), PermissionStatus::notDetermined);

    // Granted at once: one re-check 0.5 s later and nothing else.
    screen->omniFocusBanner()->button()->click();
    ASSERT_EQ(automation->pending.size(), 1u);
    automation->answer(true);
    settle();
    // 499 ms must leave the re-check unsent and one more millisecond must send it, which pins the
    // delay at 500 ms.
    m_clock->advance(499);
    EXPECT_TRUE(automation->pending.empty());
    m_clock->advance(1);
    EXPECT_EQ(automation->pending.size(), 1u) << "the re-check's probe";
    // The re-check is refused although the request was granted: even then, running the clock to
    // its end must bring no further probe and open no folder.
    automation->answer(false);
    settle();
    m_clock->runAll();
    EXPECT_TRUE(automation->pending.empty());
    EXPECT_TRUE(Workspace::shared().recordedUrls().isEmpty());

    // Refused: re-check at 0.5 s, check at 1.0 s, the runner's folder, re-check 3.0 s later.
    screen->omniFocusBanner()->button()->click();
    automation->answer(false);
    settle();
    m_clock->advance(500);
    ASSERT_EQ(automation->pending.size(), 1u);
    automation->answer(false);
    settle();
    m_clock->runDue();
    m_clock->advance(500);
    ASSERT_EQ(automation->pending.size(), 1u) << "the follow-up check at 1.0 s";
    // The runner's path is set just before this answer, because the refusal of the follow-up check
    // is what opens the folder the runner lies in.
    automation->path = fixturePath(QStringLiteral("omnifocus/fake-runner.sh"));
    automation->answer(false);
    settle();
    m_clock->runDue();
    EXPECT_EQ(Workspace::shared().recordedUrls().size(), 1) << "the automation place opened";
    m_clock->advance(2999);
    EXPECT_TRUE(automation->pending.empty());
    m_clock->advance(1);
    EXPECT_EQ(automation->pending.size(), 1u) << "the second re-check";

    // Closing the guide before the steps ran: they still run, on the live model.
    std::weak_ptr<FirstRunViewModel> watch = model;
    // Finishes the second round; the next press and refusal then leave delayed steps waiting when
    // the guide closes.
    automation->answer(false);
    settle();
    m_clock->runAll();
    screen->omniFocusBanner()->button()->click();
    automation->answer(false);
    settle();
    screen.reset();
    model.reset();
    // The test holds no share of the model any more, so whatever keeps it alive belongs to the
    // steps still waiting.
    EXPECT_FALSE(watch.expired());
    // Up to ten rounds answer whatever probe turns up and move on by one second each. The loop
    // stops as soon as no probe is open, even if a delayed step is still to come; the code below
    // deals with those.
    for (int i = 0; i < 10 && !automation->pending.empty(); ++i) {
        automation->answer(false);
        settle();
        m_clock->advance(1000);
    }
    m_clock->runAll();
    // Running the clock can send another probe, so answering and running alternate until none is
    // left. After the last step the model must have been let go.
    while (!automation->pending.empty()) {
        automation->answer(false);
        settle();
        m_clock->runAll();
    }
    EXPECT_TRUE(watch.expired());
}

TEST_F(ScreensTest, DeniedOmniFocusWithoutARunnerTellsSo) {
    auto model = readyModel();
    TaskSourceScreen screen(model, [] {}, [] {});
    screen.show();
    click(screen.omniFocusCard());
    // Pressed while the fake still has a runner, so that a probe is sent. The runner is taken away
    // before the answer, and the refusal then has no folder to show.
    screen.omniFocusBanner()->button()->click();
    automation->installed = false;
    automation->path = QStringLiteral("/nowhere/runner");
    automation->answer(false);
    settle();
    m_clock->advance(1000);
    settle();
    m_clock->runDue();
    // The message has to open without blocking, or the test would never get to this line.
    auto* message = screen.findChild<QMessageBox*>("noRunnerMessage");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().contains("/nowhere/runner"));
    message->close();
}

TEST_F(ScreensTest, CustomizationOptionsAndEscape) {
    int settings = 0;
    int finished = 0;
    // The address is shared by the whole process, so the last line of the test clears it again.
    UpdateConfig::overrideWebsiteAddress(QStringLiteral("https://site.test"));
    CustomizationScreen screen([&] { ++finished; }, [&] { ++settings; });
    screen.show();
    click(screen.columnsOption());
    EXPECT_EQ(UserDefaults::standard().stringForKey("pendingSettingsTab"), "columns");
    click(screen.swimlanesOption());
    EXPECT_EQ(UserDefaults::standard().stringForKey("pendingSettingsTab"), "swimlanes");
    EXPECT_EQ(settings, 2);
    click(screen.helpOption());
    EXPECT_EQ(Workspace::shared().recordedUrls(), QList<QUrl>{QUrl("https://site.test/help/")});
    EXPECT_EQ(finished, 0) << "no detour ends the guide";
    screen.container()->primaryButton()->click();
    EXPECT_EQ(screen.container()->primaryButton()->text(), "Let's Go!");
    screen.setFocus();
    QTest::keyClick(&screen, Qt::Key_Escape);
    EXPECT_EQ(finished, 2);
    UpdateConfig::overrideWebsiteAddress({});
}

TEST_F(ScreensTest, GuideEscapeOnlyFinishesFromTheLastScreen) {
    FirstRunView view([] {}, [] { return readyFuture(WorkItemList{}); });
    view.show();
    runAll();
    // QDialog closes on Escape by default, so staying open on the first two screens depends on the
    // guide holding the key back.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.currentScreenWidget(), view.welcomeScreen());
    view.welcomeScreen()->container()->primaryButton()->click();
    EXPECT_EQ(view.currentScreenWidget(), view.taskSourceScreen());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(view.isVisible());
    view.taskSourceScreen()->container()->primaryButton()->click();
    EXPECT_EQ(view.currentScreenWidget(), view.customizationScreen());
    QTest::keyClick(view.customizationScreen(), Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    // Escape on the last screen counts as finishing, so the result is Accepted, not the Rejected
    // that QDialog gives for Escape by default, and the guide is marked as completed.
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(UserDefaults::standard().boolValue("brevant_first_run_completed"), true);
}

// Continue on a screen of the guide hands the keyboard to the next screen,
// which a screen reader then speaks by its name and purpose: the button
// that was pressed went with its screen, and the keyboard had gone nowhere.
TEST_F(ScreensTest, EachNextScreenOfTheGuideIsToldToTheScreenReader) {
    FirstRunView view([] {}, [] { return readyFuture(WorkItemList{}); });
    view.show();
    view.activateWindow();
    runAll();
    // The rows run in order on the same view: the second starts from the screen the first arrived
    // at. All pointers are taken before the first step, so the screens have to exist from the
    // start.
    const struct {
        QWidget* from;
        QPushButton* button;
        QWidget* to;
        QString told;
    } steps[] = {
        {view.welcomeScreen(), view.welcomeScreen()->container()->primaryButton(), view.taskSourceScreen(),
         QStringLiteral("Task Source Selection")},
        {view.taskSourceScreen(), view.taskSourceScreen()->container()->primaryButton(), view.customizationScreen(),
         QStringLiteral("Customization Options")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.told.toStdString());
        step.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(step.button, Qt::Key_Space);
        runAll();
        EXPECT_EQ(view.currentScreenWidget(), step.to);
        // The focus has to be on the screen itself, not on a control in it, since the name checked
        // below is that of the focused widget.
        EXPECT_EQ(QApplication::focusWidget(), step.to);
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->text(QAccessible::Name), step.told);
        EXPECT_FALSE(focused->text(QAccessible::Description).isEmpty());
    }
}

TEST_F(ScreensTest, HelpPanelShortcutsTakeTheWholeTextAndCloseCloses) {
    int closed = 0;
    int settings = 0;
    automation->path = fixturePath(QStringLiteral("omnifocus/fake-runner.sh"));
    PermissionsHelpView help([&] { ++closed; }, [&] { ++settings; });
    help.show();
    EXPECT_EQ(help.size(), QSize(500, 400));
    // "In " at the very start of the step, not the coloured part.
    click(help.settingsStep(), QPoint(3, help.settingsStep()->height() / 2));
    // The click was at x = 3, outside the coloured words; the note below is clicked 5 pixels from
    // its right edge. Both have to count, so the whole text reacts.
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(UserDefaults::standard().stringForKey("pendingSettingsTab"), "taskmanager");
    click(help.closingNote(), QPoint(help.closingNote()->width() - 5, 3));
    EXPECT_EQ(settings, 2);
    click(help.automationStep(), QPoint(3, 3));
    EXPECT_EQ(Workspace::shared().recordedUrls(),
              QList<QUrl>{QUrl::fromLocalFile(QFileInfo(automation->path).absolutePath())});
    EXPECT_EQ(closed, 0) << "the help stays open";
    EXPECT_EQ(help.findChildren<QPushButton*>().size(), 1) << "Close is the only control";
    click(help.closeButton());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(help.closeButton()->accessibleDescription(), "Close this permissions help dialog");

    // Changed after the panel was built, so it has to look for the runner when pressed; the same
    // step now gives a message instead of a folder.
    automation->installed = false;
    click(help.automationStep(), QPoint(3, 3));
    EXPECT_TRUE(help.findChild<QMessageBox*>("noRunnerMessage"));
}
