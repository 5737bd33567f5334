/*
 * Exercises the first-run guide and its view model: which sources can be toggled, when a
 * permission is requested or a banner shown, and what saving stores and announces. Checks,
 * requests and loads are queued, so a test sets up the fakes and defaults, acts, and calls
 * runAll() before it reads the outcome. The flow tests reuse the view model fixture and add a
 * fetch stub that records the state it finds when called, which lets them check the order of
 * saving, closing and loading.
 */
#include "core/services/Preferences.h"
#include "onboarding/OnboardingTestSupport.h"

#include "core/onboarding/FirstRunFlow.h"
#include "core/onboarding/FirstRunViewModel.h"
#include "core/services/NotificationNames.h"

namespace {
class ViewModelTest : public OnboardingTest {
protected:
    // A model whose availability checks have run.
    std::shared_ptr<FirstRunViewModel> readyModel() {
        // create() only queues the checks and runAll() carries them out. Fake statuses and stored
        // defaults must therefore be set before this call if the model is to start from them.
        auto model = FirstRunViewModel::create();
        runAll();
        EXPECT_FALSE(model->isLoading());
        return model;
    }
    // Drains the queue while the observer is still registered, so notifications sent by work that
    // act only queued are counted too.
    int posts(const QString& name, const std::function<void()>& act) {
        int seen = 0;
        // The observer is tied to this local object because its lambda writes to the local counter
        // by reference, and so must not outlive the call.
        QObject scope;
        NotificationCenter::defaultCenter().addObserver(name, &scope, [&](const Notification&) { ++seen; });
        act();
        runAll();
        return seen;
    }
};
}  // namespace

TEST_F(ViewModelTest, StartsLoadingThenReadsBothSourcesWithoutAsking) {
    // Write-only access does not let the app read reminders, and the model reports it as denied.
    reminders->status = ReminderStore::writeOnly;
    automation->installed = false;
    auto model = FirstRunViewModel::create();
    EXPECT_TRUE(model->isLoading());
    EXPECT_FALSE(model->isRemindersAvailable());
    EXPECT_EQ(model->selectedSources(), TaskSourceConfiguration{});
    // Toggling Reminders before its check ran changes nothing.
    model->toggleReminders();
    EXPECT_FALSE(model->selectedSources().isRemindersEnabled);
    runAll();
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->isOmniFocusAvailable());
    EXPECT_TRUE(model->isRemindersAvailable());
    // A missing installation shows up only in the permission status; the source itself still
    // counts as available.
    EXPECT_EQ(model->omniFocusPermissionStatus(), PermissionStatus::notAvailable);
    EXPECT_EQ(model->remindersPermissionStatus(), PermissionStatus::denied);
    EXPECT_EQ(reminders->requests, 0);
    EXPECT_TRUE(automation->pending.empty()) << "no probe before the user asks";
}

TEST_F(ViewModelTest, RemindersToggleRequestsOnlyWhenNotAuthorized) {
    // With full access already given, enabling takes effect without a request to the store.
    reminders->status = ReminderStore::fullAccess;
    auto model = readyModel();
    model->toggleReminders();
    runAll();
    EXPECT_TRUE(model->selectedSources().isRemindersEnabled);
    EXPECT_EQ(reminders->requests, 0);
    EXPECT_FALSE(model->showRemindersPermissionBanner());

    // The status is changed before a new model is created, since the first one has already run its
    // check.
    reminders->status = ReminderStore::notDetermined;
    reminders->grant = false;
    auto refused = readyModel();
    refused->toggleReminders();
    runAll();
    EXPECT_EQ(reminders->requests, 1);
    EXPECT_EQ(refused->remindersPermissionStatus(), PermissionStatus::denied);
    EXPECT_TRUE(refused->showRemindersPermissionBanner());
    // The second toggle takes the banner away but leaves the status at denied, so hiding the
    // banner does not forget the refusal.
    refused->toggleReminders();
    EXPECT_FALSE(refused->showRemindersPermissionBanner());
    EXPECT_EQ(refused->remindersPermissionStatus(), PermissionStatus::denied);

    reminders->grant = true;
    auto granted = readyModel();
    granted->toggleReminders();
    runAll();
    EXPECT_EQ(granted->remindersPermissionStatus(), PermissionStatus::authorized);
    EXPECT_FALSE(granted->showRemindersPermissionBanner());
}

TEST_F(ViewModelTest, OmniFocusBannerFollowsToggleAndRecheck) {
    MessageCapture capture;
    automation->installed = false;
    auto model = readyModel();
    model->toggleOmniFocus();
    EXPECT_TRUE(model->selectedSources().isOmniFocusEnabled) << "selectable though not installed";
    EXPECT_TRUE(model->showOmniFocusPermissionBanner());
    EXPECT_TRUE(capture.contains("🔵 Showing permission banner (status: Not available on this device)"));
    model->toggleOmniFocus();
    EXPECT_FALSE(model->showOmniFocusPermissionBanner());

    // Re-check: any status but authorized shows the banner only while enabled.
    automation->installed = true;
    model->recheckOmniFocusPermission();
    // Supplies the result of the probe that the re-check has just started, so it must come after
    // the re-check and before runAll(). A negative answer is reported as notDetermined, not as
    // denied.
    automation->answer(false);
    runAll();
    EXPECT_EQ(model->omniFocusPermissionStatus(), PermissionStatus::notDetermined);
    EXPECT_FALSE(model->showOmniFocusPermissionBanner());
    // The re-check above left no banner because the source was off. Now that it is on, the same
    // negative answer shows one.
    model->toggleOmniFocus();
    model->recheckOmniFocusPermission();
    automation->answer(false);
    runAll();
    EXPECT_TRUE(model->showOmniFocusPermissionBanner());
    // Authorized hides it, also while OmniFocus is off.
    model->toggleOmniFocus();
    model->toggleOmniFocus();
    // Two toggles leave OmniFocus enabled with its banner back, which gives the authorized answer
    // below something to hide.
    ASSERT_TRUE(model->showOmniFocusPermissionBanner());
    model->recheckOmniFocusPermission();
    automation->answer(true);
    runAll();
    EXPECT_EQ(model->omniFocusPermissionStatus(), PermissionStatus::authorized);
    EXPECT_FALSE(model->showOmniFocusPermissionBanner());
    model->toggleOmniFocus();
    model->toggleOmniFocus();
    EXPECT_FALSE(model->showOmniFocusPermissionBanner()) << "authorized: no banner on enabling";
}

TEST_F(ViewModelTest, PlainTextTogglesOnlyBesideAnotherSource) {
    // With no other source on, the toggle must leave plain text as stored, whether that is on or
    // off.
    for (bool plainTextOn : {true, false}) {
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), plainTextOn);
        auto model = readyModel();
        model->togglePlainText();
        EXPECT_EQ(model->selectedSources().isPlainTextEnabled, plainTextOn);
    }
    // The last loop pass left false in the defaults, so this model starts with plain text off.
    // Once OmniFocus is on, the toggle can change it to true.
    auto model = readyModel();
    model->toggleOmniFocus();
    model->togglePlainText();
    EXPECT_TRUE(model->selectedSources().isPlainTextEnabled);
}

TEST_F(ViewModelTest, SavingNothingStoresPlainTextAloneAndAnnouncesOnce) {
    // Starts with only Reminders on, so switching it off below leaves no source selected at all.
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), false);
    UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), true);
    reminders->status = ReminderStore::fullAccess;
    auto model = readyModel();
    model->toggleReminders();
    ASSERT_EQ(model->selectedSources(), (TaskSourceConfiguration{false, false, false}));
    // The first save changes the configuration and announces it. The second finds nothing new to
    // store and must stay silent.
    const int announced = posts(NotificationNames::taskSourceConfigurationChanged, [&] {
        model->saveConfiguration();
        model->saveConfiguration();
    });
    EXPECT_EQ(announced, 1);
    // Saving an empty selection turns plain text on in the model as well as in the stored
    // settings, so the two agree afterwards.
    EXPECT_EQ(model->selectedSources(), (TaskSourceConfiguration{false, false, true}));
    EXPECT_EQ(TaskManagerFactory::getTaskSourceConfiguration(), (TaskSourceConfiguration{false, false, true}));
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("isPlainTextEnabled")), true);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("isRemindersEnabled")), false);
}

TEST_F(ViewModelTest, APendingRecheckKeepsItsModelAlive) {
    // A weak pointer lets the test see whether the model still exists without keeping it alive.
    std::weak_ptr<FirstRunViewModel> watch;
    {
        auto model = readyModel();
        watch = model;
        model->toggleOmniFocus();
        model->recheckOmniFocusPermission();
    }
    EXPECT_FALSE(watch.expired()) << "the pending probe holds the model";
    // Answering and draining the queue completes the probe, which must then let go of the last
    // reference to the model.
    automation->answer(true);
    runAll();
    EXPECT_TRUE(watch.expired()) << "released once the re-check ran";
}

// ---------------------------------------------------------------------------

namespace {
class FlowTest : public ViewModelTest {
protected:
    FirstRunFlow::Fetch fetch(bool fail) {
        return [this, fail] {
            // Both values are taken at the moment of the load, so a test can check afterwards that
            // the run was already marked done and the guide closed.
            flagWhenFetched = UserDefaults::standard().boolValue(Preferences::firstRunCompleted.name());
            // flow is still null while the guide is being constructed, so a load started that
            // early is recorded as not finished.
            finishedWhenFetched = flow && flow->isFinished();
            ++fetches;
            if (fail) return failedFuture<WorkItemList>(AppError(QStringLiteral("Test"), 2, QStringLiteral("no disk")));
            return readyFuture(WorkItemList{});
        };
    }
    std::unique_ptr<FirstRunFlow> flow;
    int fetches = 0;
    // Stays empty if no load ever ran, which keeps that case apart from a flag that was read as
    // false.
    std::optional<bool> flagWhenFetched;
    bool finishedWhenFetched = false;
};
}  // namespace

TEST_F(FlowTest, SkipOnWelcomeSavesNothingAndMarksTheRunDone) {
    flow = std::make_unique<FirstRunFlow>(fetch(false));
    QSignalSpy finished(flow.get(), &FirstRunFlow::finished);
    const int refreshes = posts(NotificationNames::refreshTasksRequested, [&] { flow->skip(); });
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(fetches, 0);
    // The key must be absent, not merely false: skipping may not write any source setting.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("isPlainTextEnabled")));
    EXPECT_EQ(UserDefaults::standard().boolValue(Preferences::firstRunCompleted.name()), true);
}

TEST_F(FlowTest, SkipOnSourcesLosesTheToggles) {
    flow = std::make_unique<FirstRunFlow>(fetch(false));
    // Lets the availability checks finish before the guide moves on and a source is toggled.
    runAll();
    flow->continueFromWelcome();
    EXPECT_EQ(flow->currentScreen(), FirstRunFlow::taskSources);
    flow->viewModel()->toggleOmniFocus();
    flow->skip();
    runAll();
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("isOmniFocusEnabled")));
    EXPECT_EQ(fetches, 0);
}

TEST_F(FlowTest, ThroughAllScreensSavesMarksClosesThenLoads) {
    // No source is on at the start and none is toggled, so saving has to fall back to plain text,
    // as the last check confirms.
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), false);
    flow = std::make_unique<FirstRunFlow>(fetch(false));
    runAll();
    QSignalSpy screens(flow.get(), &FirstRunFlow::currentScreenChanged);
    int configurationPosts = 0;
    // The inner call drains the queue before it returns, and the load runs there. The refresh
    // observer must already be registered by then, so it goes on the outside.
    const int refreshes = posts(NotificationNames::refreshTasksRequested, [&] {
        configurationPosts = posts(NotificationNames::taskSourceConfigurationChanged, [&] {
            flow->continueFromWelcome();
            flow->continueFromTaskSources();
            EXPECT_EQ(flow->currentScreen(), FirstRunFlow::customization);
            flow->completeOnboarding(false);
            EXPECT_EQ(fetches, 0) << "the load starts after the guide closed";
            // Completing a second time must have no effect; the single load, save and refresh
            // counted below depend on that.
            flow->completeOnboarding(false);
        });
    });
    // The two changes are welcome to sources and sources to customization. Completing closes the
    // guide without another change of screen.
    EXPECT_EQ(screens.count(), 2);
    EXPECT_EQ(configurationPosts, 1);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(flagWhenFetched, true);
    EXPECT_TRUE(finishedWhenFetched);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(TaskManagerFactory::getTaskSourceConfiguration(), (TaskSourceConfiguration{false, false, true}));
}

TEST_F(FlowTest, AFailedFirstLoadIsOnlyLogged) {
    MessageCapture capture;
    flow = std::make_unique<FirstRunFlow>(fetch(true));
    runAll();
    // The guide is completed straight from the first screen. A failed load sends no refresh
    // request, yet the run still counts as done, so the flag does not depend on the load.
    const int refreshes = posts(NotificationNames::refreshTasksRequested, [&] { flow->completeOnboarding(false); });
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(capture.contains("Error during initial import: no disk"));
    EXPECT_EQ(UserDefaults::standard().boolValue(Preferences::firstRunCompleted.name()), true);
}
