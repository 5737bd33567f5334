/*
 * Exercises TaskConfirmationState, the state behind the quick-entry form, against the three
 * scripted sources: which source it picks, how it loads project and tag suggestions, and what it
 * reports when a creation succeeds, is refused or fails. The form tests switch sources on before
 * building the state, trigger it, then call settle() so that queued continuations run before the
 * results are checked. Where timing matters a source is put on hold, which lets the test act while
 * a load or creation is pending. The conversion between parsed and editable tasks is tested apart,
 * without the fixture.
 */
#include "core/services/Preferences.h"
#include "quickentry/QuickEntryTestSupport.h"

#include "core/quickentry/EditableTaskData.h"
#include "core/quickentry/TaskConfirmationState.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskCreationError.h"
#include "support/MessageCapture.h"

#include <QSignalSpy>

namespace {

using T = TaskManagerType;

// Without a source the task leaves the choice to the stored preference and the enabled switches.
ParsedTask named(const QString& name, std::optional<T> source = std::nullopt) {
    ParsedTask task;
    task.name = name;
    task.taskManager = source;
    return task;
}

// One case of the choice. An absent preference leaves the key unwritten, which is a different case
// from a stored string that names no source.
struct SourceRow {
    const char* what;
    bool omniFocusOn, remindersOn, plainTextOn;
    std::optional<T> chosen;
    std::optional<QString> preference;  // none: absent
    T expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SourceRow. A failing row then shows its description instead of raw bytes.
void PrintTo(const SourceRow& row, std::ostream* os) { *os << row.what; }

// WithParamInterface adds GetParam() without bringing in a second Test base, which the fixture
// already has.
class SourceChoice : public QuickEntryTest, public ::testing::WithParamInterface<SourceRow> {};

}  // namespace

// The source the form shows is the one the task is created in.
TEST_P(SourceChoice, TheTaskGoesToTheSourceTheFormShows) {
    const SourceRow& row = GetParam();
    enable(row.omniFocusOn, row.remindersOn, row.plainTextOn);
    // Both the switches and the preference are stored before the state is built, so the state
    // meets them from its first read.
    if (row.preference) UserDefaults::standard().setString(Preferences::defaultTaskManagerForQuickEntry.name(), *row.preference);
    TaskConfirmationState state(named(QStringLiteral("Call the dentist"), row.chosen));
    state.appeared();
    settle();
    EXPECT_EQ(state.selectedTaskManager(), row.expected);

    state.createTask();
    settle();
    // All three sources are checked, so a task sent to the wrong one, or to two, fails the row.
    // Where Reminders is expected the counts must be 0, 1, 0.
    QuickEntrySource* sources[] = {&omniFocus, &reminders, &plainText};
    for (QuickEntrySource* source : sources) {
        const bool expected = source->taskManagerName() == taskManagerTypeText(row.expected);
        EXPECT_EQ(source->created.size(), expected ? 1 : 0) << source->taskManagerName().toStdString();
    }
    EXPECT_FALSE(state.errorMessage());
}

// A source chosen in the task wins if it is on. Otherwise the preference counts, if it matches a
// source's name exactly; absent or unknown text reads as OmniFocus. If that source is off, the
// first enabled one in the order OmniFocus, Reminders, Plain Text is taken. So "Things" with
// OmniFocus off reads as OmniFocus, finds it off and ends at Reminders. Tests are named by
// position, row0 to row7, since GoogleTest allows no spaces or punctuation in names; inserting a
// row renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceChoice,
    ::testing::Values(
        SourceRow{"chosen and enabled", true, true, true, T::reminders, std::nullopt, T::reminders},
        SourceRow{"chosen but off: the default", true, false, true, T::reminders, QStringLiteral("OmniFocus"), T::omniFocus},
        SourceRow{"default absent reads OmniFocus", true, true, true, std::nullopt, std::nullopt, T::omniFocus},
        SourceRow{"default in other letter case counts as none", true, true, true, std::nullopt, QStringLiteral("reminders"), T::omniFocus},
        SourceRow{"default not a source", false, true, true, std::nullopt, QStringLiteral("Things"), T::reminders},
        // The source the form shows is the one the task goes to: the first enabled, not Plain Text.
        SourceRow{"default off: the first enabled, not Plain Text", false, true, true, std::nullopt, QStringLiteral("OmniFocus"), T::reminders},
        SourceRow{"default Plain Text", true, true, true, std::nullopt, QStringLiteral("Plain Text"), T::plainText},
        SourceRow{"every source off: Plain Text", false, false, false, T::omniFocus, QStringLiteral("OmniFocus"), T::plainText}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// The round trip loses data on purpose of the single tag field: of "travel" and "family" only the
// first comes back. An absent project or note becomes empty text for editing, and empty text
// becomes absent again.
TEST(EditableTaskData, KeepsTheFirstTagAndTurnsEmptyTextIntoNone) {
    ParsedTask parsed;
    parsed.name = QStringLiteral("  Plan trip ");
    parsed.tags = {QStringLiteral("travel"), QStringLiteral("family")};
    parsed.dueDate = QDateTime(QDate(2030, 1, 2), QTime(9, 30));
    EditableTaskData data = EditableTaskData::fromParsedTask(parsed);
    EXPECT_EQ(data.tag, "travel");
    EXPECT_EQ(data.project, "");
    EXPECT_EQ(data.note, "");

    ParsedTask back = data.toParsedTask();
    EXPECT_EQ(back.name, "  Plan trip ");  // as typed
    EXPECT_EQ(back.tags, QStringList{"travel"});
    EXPECT_FALSE(back.project);
    EXPECT_FALSE(back.note);
    EXPECT_EQ(back.dueDate, parsed.dueDate);

    data.tag.clear();
    data.project = QStringLiteral(" ");  // blanks count as text
    data.note = QStringLiteral("bring passports");
    back = data.toParsedTask();
    // A cleared tag gives an empty list, not a list holding one empty string.
    EXPECT_TRUE(back.tags.isEmpty());
    EXPECT_EQ(back.project, QStringLiteral(" "));
    EXPECT_EQ(back.note, QStringLiteral("bring passports"));
}

TEST_F(QuickEntryTest, MetadataOfOmniFocusAndRemindersActiveOnlyInTheSourcesOrder) {
    enable(true, true, true);
    // The last value marks an entry as active. "Dropped" and "old" are delivered by the source but
    // must not be suggested, and the rest keep their order.
    omniFocus.projects = {{"p1", "Work", true}, {"p2", "Dropped", false}, {"p3", "Home", true}};
    omniFocus.tags = {{"t1", "errand", true}, {"t2", "old", false}};
    reminders.projects = {{"l1", "Groceries", true}};
    reminders.tags = {{"x", "ignored", true}};
    TaskConfirmationState state(named(QStringLiteral("x")));
    // Building the state loads nothing; appeared() starts the first load.
    EXPECT_FALSE(state.isLoadingMetadata());
    state.appeared();
    // Checked before settle(): both fetches are started inside appeared() itself, without waiting
    // for the event loop.
    EXPECT_EQ(omniFocus.projectFetches, 1);
    EXPECT_EQ(omniFocus.tagFetches, 1);
    settle();
    EXPECT_FALSE(state.isLoadingMetadata());
    EXPECT_EQ(state.projectSuggestions(), (QStringList{"Work", "Home"}));
    EXPECT_EQ(state.tagSuggestions(), QStringList{"errand"});

    // Reminders offers its lists as projects and no tags.
    state.chooseTaskManager(T::reminders);
    settle();
    EXPECT_EQ(state.projectSuggestions(), QStringList{"Groceries"});
    // The tag was fetched and stored, yet none is suggested: Reminders' tags are held back in
    // tagSuggestions(), not in the load.
    EXPECT_EQ(state.availableTags().size(), 1);
    EXPECT_TRUE(state.tagSuggestions().isEmpty());

    // Plain Text fetches nothing and empties both lists at once.
    state.chooseTaskManager(T::plainText);
    // No settle() comes before this check, so the lists must be emptied within
    // chooseTaskManager().
    EXPECT_TRUE(state.availableProjects().isEmpty());
    EXPECT_TRUE(state.availableTags().isEmpty());
    // One fetch from OmniFocus and one from Reminders; the switch to Plain Text added none.
    EXPECT_EQ(omniFocus.projectFetches + reminders.projectFetches, 2);
    EXPECT_EQ(plainText.projectFetches, 0);

    // "Default" is a change of its own: OmniFocus is loaded afresh.
    state.chooseTaskManager(std::nullopt);
    settle();
    EXPECT_EQ(omniFocus.projectFetches, 2);
    EXPECT_EQ(state.projectSuggestions(), (QStringList{"Work", "Home"}));
}

TEST_F(QuickEntryTest, AFailureOfEitherFetchEmptiesBothLists) {
    enable(true, false, true);
    omniFocus.projects = {{"p1", "Work", true}};
    omniFocus.tags = {{"t1", "errand", true}};
    // Each round lets one fetch fail and the other succeed. In round 0 the projects fail while
    // "errand" arrives, and the tag must still be dropped. No half-filled form is shown.
    for (int failing = 0; failing < 2; ++failing) {
        // The source outlives the round, so both errors are cleared first. Otherwise round 1 would
        // fail both fetches and prove nothing about tags failing alone.
        omniFocus.projectsError.reset();
        omniFocus.tagsError.reset();
        (failing == 0 ? omniFocus.projectsError : omniFocus.tagsError) =
            AppError(QStringLiteral("AppleScriptError"), 4, QStringLiteral("boom"));
        TaskConfirmationState state(named(QStringLiteral("x")));
        state.appeared();
        settle();
        EXPECT_TRUE(state.availableProjects().isEmpty()) << failing;
        EXPECT_TRUE(state.availableTags().isEmpty()) << failing;
        EXPECT_FALSE(state.isLoadingMetadata());
        // A failed load of suggestions stays quiet in the form, since the task can be created
        // without them.
        EXPECT_FALSE(state.errorMessage());
    }
}

// A source changed while a load runs: the lists that arrive belong to the
// source the form shows, never to the one it showed before.
TEST_F(QuickEntryTest, ASourceChangeDuringALoadEndsWithTheListsOfTheNewSource) {
    enable(true, true, true);
    omniFocus.projects = {{"p1", "OmniFocus project", true}};
    omniFocus.tags = {{"t1", "omni tag", true}};
    reminders.projects = {{"l1", "Groceries", true}};
    // Only OmniFocus is held. Reminders answers at once, so its load can finish within the same
    // settle() that follows the release.
    omniFocus.holdMetadata = true;
    TaskConfirmationState state(named(QStringLiteral("x")));
    state.appeared();
    EXPECT_TRUE(state.isLoadingMetadata());

    state.chooseTaskManager(T::reminders);
    EXPECT_EQ(reminders.projectFetches, 0);  // one load at a time
    omniFocus.releaseMetadata();
    settle();
    // The change made during the load was remembered, and the fetch for Reminders began once the
    // OmniFocus load had ended.
    EXPECT_EQ(reminders.projectFetches, 1);
    EXPECT_FALSE(state.isLoadingMetadata());
    EXPECT_EQ(state.projectSuggestions(), QStringList{"Groceries"});
    EXPECT_TRUE(state.tagSuggestions().isEmpty());

    // To Plain Text while OmniFocus loads: the late OmniFocus lists are dropped.
    state.chooseTaskManager(T::omniFocus);
    // The hold is still on, so this second OmniFocus load is pending too.
    EXPECT_TRUE(state.isLoadingMetadata());
    state.chooseTaskManager(T::plainText);
    omniFocus.releaseMetadata();
    settle();
    EXPECT_TRUE(state.availableProjects().isEmpty());
    EXPECT_TRUE(state.availableTags().isEmpty());
    // The loading flag has to fall even though the lists that arrived were discarded, or the form
    // would go on showing a load.
    EXPECT_FALSE(state.isLoadingMetadata());
}

TEST_F(QuickEntryTest, TheSourceListFollowsTheConfigurationLive) {
    enable(true, true, true);
    omniFocus.projects = {{"p1", "Work", true}};
    reminders.projects = {{"l1", "Groceries", true}};
    TaskConfirmationState state(named(QStringLiteral("x")));
    state.appeared();
    settle();
    // Attached after the first load, so it counts only signals caused by the change below.
    QSignalSpy sources(&state, &TaskConfirmationState::enabledTaskSourcesChanged);
    // The switches are stored before the notification is posted, because the post is the state's
    // cue to read them again.
    enable(false, true, true);
    NotificationCenter::defaultCenter().post(NotificationNames::taskSourceConfigurationChanged);
    settle();
    EXPECT_EQ(sources.count(), 1);
    EXPECT_EQ(state.enabledTaskSources(), (QList<T>{T::reminders, T::plainText}));
    // The task names no source and the absent preference reads as OmniFocus, which is now off, so
    // the choice moves to the first enabled source. Its projects are loaded without a call to
    // chooseTaskManager().
    EXPECT_EQ(state.selectedTaskManager(), T::reminders);
    EXPECT_EQ(state.projectSuggestions(), QStringList{"Groceries"});
}

TEST_F(QuickEntryTest, ABlankNameIsRefusedWithoutCallingASource) {
    enable(false, false, true);
    // Spaces, a newline and a tab: a name made of whitespace alone counts as blank, although other
    // names are sent with their outer blanks kept.
    TaskConfirmationState state(named(QStringLiteral(" \n\t ")));
    EXPECT_FALSE(state.canCreate());
    state.createTask();
    settle();
    EXPECT_EQ(state.errorMessage(), QStringLiteral("Task name is required"));
    EXPECT_TRUE(plainText.created.isEmpty());
    // The name is checked before permission is asked, so a blank one never reaches the source at
    // all.
    EXPECT_EQ(plainText.permissionChecks, 0);
    EXPECT_FALSE(state.isCreating());
    EXPECT_TRUE(spoken().isEmpty());
}

// Creation failures stay in the form with every edit kept; nothing is posted.
TEST_F(QuickEntryTest, ARefusedPermissionOrAFailingSourceIsShownAndTheEditsStay) {
    MessageCapture::expectInTest(QStringLiteral("Permission denied for Reminders"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create task: The reminders folder refused the change."));
    enable(false, true, true);
    UserDefaults::standard().setString(Preferences::defaultTaskManagerForQuickEntry.name(), QStringLiteral("Reminders"));
    int refreshes = 0;
    QObject scope;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::refreshTasksRequested, &scope,
                                                    [&](const Notification&) { ++refreshes; });
    ParsedTask parsed = named(QStringLiteral("Call the dentist"));
    parsed.project = QStringLiteral("Errands");
    parsed.tags = {QStringLiteral("health")};
    TaskConfirmationState state(parsed);
    // A copy of the whole edit, compared after each failure to show that no field was reset.
    const EditableTaskData before = state.editedTask();

    // First attempt: the refusal stops it before the source's createTask(), so nothing is
    // recorded.
    reminders.permitted = false;
    state.createTask();
    settle();
    EXPECT_EQ(state.errorMessage(), QStringLiteral("Failed to create task: Permission denied for Reminders. Please "
                                                   "grant access in Settings \u2192 Task Managers."));
    // The spoken text has its own opening, "Error creating task: ", before the same detail that
    // the form shows.
    EXPECT_EQ(spoken().last(),
              "Error creating task: Permission denied for Reminders. Please grant access in Settings \u2192 Task Managers.");
    EXPECT_TRUE(reminders.created.isEmpty());
    EXPECT_FALSE(state.isCreating());
    // Unlike a success, a failure leaves the form ready for another try.
    EXPECT_TRUE(state.canCreate());
    EXPECT_EQ(state.editedTask(), before);

    // Second attempt: permission passes and the source records the request before failing, so the
    // single entry comes from this attempt.
    reminders.permitted = true;
    reminders.createError = AppError(QStringLiteral("RemindersError"), 3, QStringLiteral("The reminders folder refused the change."));
    state.createTask();
    settle();
    EXPECT_EQ(state.errorMessage(), QStringLiteral("Failed to create task: The reminders folder refused the change."));
    EXPECT_EQ(reminders.created.size(), 1);
    EXPECT_EQ(state.editedTask(), before);
    EXPECT_EQ(refreshes, 0);
    // The open form shows the error itself, so no toast is raised; the last test covers a closed
    // form.
    EXPECT_FALSE(ToastManager::shared().isShowing());
}

TEST_F(QuickEntryTest, SuccessPostsOnceThenAnnouncesAndClosesAndASecondPressCreatesNothing) {
    enable(false, false, true);
    QStringList order;
    // Declared after the list it writes to, so it is destroyed first. The connection to the shared
    // Announcer, which outlives the test, ends while the list still exists.
    QObject scope;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::refreshTasksRequested, &scope,
                                                    [&](const Notification&) { order.append("posted"); });
    ParsedTask parsed = named(QStringLiteral(" Call the dentist "));
    parsed.tags = {QStringLiteral("health"), QStringLiteral("phone")};
    parsed.project = QStringLiteral("Errands");
    TaskConfirmationState state(parsed);
    QObject::connect(&state, &TaskConfirmationState::isCreatingChanged, &scope, [&](bool on) {
        order.append(on ? "creating" : "idle");
    });
    QObject::connect(&Announcer::shared(), &Announcer::announced, &scope, [&](const QString& text) { order.append(text); });
    QObject::connect(&state, &TaskConfirmationState::taskCreated, &scope, [&] { order.append("created"); });

    // Held so the test can look at the state and press again while the creation runs.
    plainText.holdCreation = true;
    state.createTask();
    // Read before any event is processed: createTask() sets the flag at once, which leaves no gap
    // for a second press.
    EXPECT_TRUE(state.isCreating());
    EXPECT_FALSE(state.canCreate());
    settle();
    state.createTask();  // pressed again while the first runs
    settle();
    // Stops the test on a wrong count, since first() below needs an entry.
    ASSERT_EQ(plainText.created.size(), 1);
    plainText.releaseCreation();
    settle();
    // The refresh is posted before the form goes idle, and the announcement comes before
    // taskCreated, the signal to close. "posted" appears once despite two presses.
    EXPECT_EQ(order, (QStringList{"creating", "posted", "idle", "Task ' Call the dentist ' created successfully", "created"}));
    // A press that arrives after the task exists makes no second one.
    state.createTask();
    settle();
    EXPECT_EQ(plainText.created.size(), 1);
    // Stays false after a success, which is what stops a late press from making a duplicate.
    EXPECT_FALSE(state.canCreate());
    const QuickEntrySource::Created& made = plainText.created.first();
    EXPECT_EQ(made.name, " Call the dentist ");
    // Only "health" arrives, because the editable data keeps the first tag and drops "phone".
    EXPECT_EQ(made.tags, QStringList{"health"});
    EXPECT_EQ(made.project, QStringLiteral("Errands"));
}

// A creation outlives a form closed meanwhile: the board is still told of a
// success, and a failure still reaches the user.
TEST_F(QuickEntryTest, ACreationThatEndsAfterTheFormClosedIsNotLost) {
    MessageCapture::expectInTest(QStringLiteral("Failed to create task: The task could not be saved in the board"));
    enable(false, false, true);
    int refreshes = 0;
    QObject scope;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::refreshTasksRequested, &scope,
                                                    [&](const Notification&) { ++refreshes; });
    plainText.holdCreation = true;
    {
        // The state is destroyed at the end of this block while its creation is on hold, so the
        // result arrives with no form left.
        TaskConfirmationState state(named(QStringLiteral("First")));
        state.createTask();
        // Lets the request get as far as the source before the state is destroyed.
        settle();
    }
    plainText.releaseCreation();
    settle();
    EXPECT_EQ(refreshes, 1);

    // The hold is checked before the error, so this call is still left pending and fails only at
    // releaseCreation().
    plainText.createError = AppError(QStringLiteral("TaskCreationError"), 2, QStringLiteral("The task could not be saved in the board database."));
    {
        TaskConfirmationState state(named(QStringLiteral("Second")));
        state.createTask();
        settle();
    }
    plainText.releaseCreation();
    settle();
    // Still the one refresh from "First": a failed creation changes nothing the board needs to
    // reload.
    EXPECT_EQ(refreshes, 1);
    // With no form left to show the error, a toast carries the same text the form would have
    // shown.
    EXPECT_TRUE(ToastManager::shared().isShowing());
    EXPECT_EQ(ToastManager::shared().message(),
              "Failed to create task: The task could not be saved in the board database.");
}
