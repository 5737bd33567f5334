/*
 * Pins the text of the notification names and checks how a NotificationCenter delivers by those
 * texts. The first test compares the constants with literals and then uses the same tables to
 * check the lists the class gives out. The others each make their own center, register observers,
 * post, and look at counters straight after the post, so they share no state and rely on delivery
 * finishing before post returns.
 */
#include "support/TestEnvironment.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Pairs a constant with its text typed out a second time. Comparing against the literal is the
// point: a constant changed by accident then disagrees with the table instead of changing both
// sides.
struct NameCase {
    QString constant;
    const char* text;
};
}  // namespace

TEST(NotificationNames, EveryConstantHasItsExactText) {
    using N = NotificationNames;
    // The order of the rows is part of the check, since commandAndEventNames is compared with this
    // table as a list. A new name has to go in at the same place in both.
    const NameCase commandAndEvent[] = {
        {N::refreshTasksRequested, "RefreshTasksRequested"},
        {N::zoomInRequested, "ZoomInRequested"},
        {N::zoomOutRequested, "ZoomOutRequested"},
        {N::resetZoomRequested, "ResetZoomRequested"},
        {N::columnsUpdated, "ColumnsUpdated"},
        {N::swimlanesUpdated, "SwimlanesUpdated"},
        {N::boardStateChanged, "BoardStateChanged"},
        {N::toggleTaskBlockedRequested, "ToggleTaskBlockedRequested"},
        {N::tagFilterUpdated, "TagFilterUpdated"},
        {N::toggleTagSidebarRequested, "ToggleTagSidebarRequested"},
        {N::clearTagFiltersRequested, "ClearTagFiltersRequested"},
        {N::toggleFlaggedFilterRequested, "ToggleFlaggedFilterRequested"},
        {N::taskFocusChanged, "TaskFocusChanged"},
        {N::taskBlockingStatusChanged, "TaskBlockingStatusChanged"},
        {N::toggleTaskFocusModeRequested, "ToggleTaskFocusModeRequested"},
        {N::toggleSwimLaneExpansionRequested, "ToggleSwimLaneExpansionRequested"},
        {N::moveTaskUpRequested, "MoveTaskUpRequested"},
        {N::moveTaskDownRequested, "MoveTaskDownRequested"},
        {N::moveTaskToNextColumnRequested, "MoveTaskToNextColumnRequested"},
        {N::moveTaskToPreviousColumnRequested, "MoveTaskToPreviousColumnRequested"},
        {N::moveTaskToNextSwimLaneRequested, "MoveTaskToNextSwimLaneRequested"},
        {N::moveTaskToPreviousSwimLaneRequested, "MoveTaskToPreviousSwimLaneRequested"},
        {N::taskDirectMoveRequested, "TaskDirectMoveRequested"},
        {N::toggleTaskFlagRequested, "ToggleTaskFlagRequested"},
        {N::taskCompletionAnimation, "TaskCompletionAnimation"},
        {N::eisenhowerPriorityUpdated, "EisenhowerPriorityUpdated"},
        {N::priorityAssignmentFailed, "PriorityAssignmentFailed"},
        {N::switchToVisualizeView, "SwitchToVisualizeView"},
        {N::switchToPrioritizeView, "SwitchToPrioritizeView"},
        {N::switchToAnalyzeView, "SwitchToAnalyzeView"},
        {N::switchToOptimizeView, "SwitchToOptimizeView"},
        {N::showQuickTaskEntry, "ShowQuickTaskEntry"},
        {N::cmdShiftEnterToCompleteRequested, "CmdShiftEnterToCompleteRequested"},
        {N::taskMoved, "TaskMoved"},
        {N::wipThresholdChanged, "WIPThresholdChanged"},
        {N::taskAddedToBoardState, "TaskAddedToBoardState"},
        {N::boardSearchToggled, "BoardSearchToggled"},
        {N::checkForUpdatesRequested, "CheckForUpdatesRequested"},
    };
    // plainTextNames is compared with this table in order too. The last text begins with a small
    // letter, unlike the others, and has to stay that way because names are matched by case.
    const NameCase plainText[] = {
        {N::taskLoadingComplete, "TaskLoadingComplete"},
        {N::taskLoadingError, "TaskLoadingError"},
        {N::taskSourceConfigurationChanged, "TaskSourceConfigurationChanged"},
        {N::taskSourceAvailabilityChanged, "TaskSourceAvailabilityChanged"},
        {N::startTaskNameEditing, "StartTaskNameEditing"},
        {N::commitTaskNameEditing, "CommitTaskNameEditing"},
        {N::showToastNotification, "ShowToastNotification"},
        {N::showTaskImportView, "ShowTaskImportView"},
        {N::showTaskExportView, "ShowTaskExportView"},
        {N::quickExportVisibleTasks, "QuickExportVisibleTasks"},
        {N::quickExportPlainTextTasks, "QuickExportPlainTextTasks"},
        {N::swimLaneWIPCountsChanged, "swimLaneWIPCountsChanged"},
    };
    // These two belong to neither of the lists the class gives out, so they are checked here and
    // added by hand to the uniqueness check below.
    const NameCase boardSheets[] = {
        {N::showColumnManagementRequested, "ShowColumnManagementRequested"},
        {N::showSwimLaneManagementRequested, "ShowSwimLaneManagementRequested"},
    };
    for (const NameCase& c : commandAndEvent) EXPECT_EQ(c.constant, QString::fromLatin1(c.text));
    for (const NameCase& c : plainText) EXPECT_EQ(c.constant, QString::fromLatin1(c.text));
    for (const NameCase& c : boardSheets) EXPECT_EQ(c.constant, QString::fromLatin1(c.text));

    // The list of command and event names is exactly the 38 above, in table order.
    QStringList expected;
    // Built from the literals and not from the constants, so the list is checked against the
    // written texts.
    for (const NameCase& c : commandAndEvent) expected << QString::fromLatin1(c.text);
    EXPECT_EQ(expected.size(), 38);
    EXPECT_EQ(NotificationNames::commandAndEventNames(), expected);
    QStringList expectedPlain;
    for (const NameCase& c : plainText) expectedPlain << QString::fromLatin1(c.text);
    EXPECT_EQ(NotificationNames::plainTextNames(), expectedPlain);

    // No two constants share a text.
    QStringList all = NotificationNames::commandAndEventNames() + NotificationNames::plainTextNames();
    for (const NameCase& c : boardSheets) all << c.constant;
    // A set drops repeats, so its size falls below that of the list when two constants share a
    // text. With 38, 12 and 2 names both sizes are 52.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    // This one is not a notification name but a marker that travels as the object of a post, as
    // the next test shows.
    EXPECT_EQ(QString(NotificationNames::fromSettings), QStringLiteral("fromSettings"));
}

// Shows that a constant and a plain string with the same text are interchangeable, on the
// observing side as well as on the posting side.
TEST(NotificationNames, PlainTextPostReachesObserverRegisteredWithConstant) {
    NotificationCenter center;
    QObject context;
    int calls = 0;
    QVariant seenObject;
    // The lambda writes to local variables by reference, so these have to outlive every post made
    // in the test.
    center.addObserver(NotificationNames::zoomInRequested, &context, [&](const Notification& n) {
        ++calls;
        seenObject = n.object;
        EXPECT_EQ(n.name, QStringLiteral("ZoomInRequested"));
    });
    center.post(QStringLiteral("ZoomInRequested"));
    EXPECT_EQ(calls, 1);
    // A post without an object reaches the observer with an invalid QVariant, which tells it apart
    // from one that carries an empty text.
    EXPECT_FALSE(seenObject.isValid());

    // And the other way round, with the "fromSettings" marker as object.
    int boardCalls = 0;
    // This observer is registered without a context object, so no object's lifetime limits it
    // here.
    center.addObserver(QStringLiteral("BoardStateChanged"), [&](const Notification& n) {
        ++boardCalls;
        EXPECT_EQ(n.object.toString(), QString(NotificationNames::fromSettings));
    });
    center.post(NotificationNames::boardStateChanged, QString(NotificationNames::fromSettings));
    EXPECT_EQ(boardCalls, 1);
    // Names differ by case: "swimLaneWIPCountsChanged" is not "SwimLaneWIPCountsChanged".
    center.post(QStringLiteral("zoomInRequested"));
    // The count is still 1 from the first post: a small "z" at the start makes a different name.
    EXPECT_EQ(calls, 1);
}

TEST(NotificationNames, ObserverWhoseContextDiedReceivesNothing) {
    NotificationCenter center;
    int calls = 0;
    // Held by a pointer so the test can destroy it midway. The center is handed only the raw
    // pointer, and ownership stays here.
    auto context = std::make_unique<QObject>();
    center.addObserver(NotificationNames::taskMoved, context.get(), [&](const Notification&) { ++calls; });
    center.post(NotificationNames::taskMoved, QStringLiteral("task-1"));
    // The first post proves that the observer works, so the unchanged count later can only come
    // from the context's end.
    EXPECT_EQ(calls, 1);
    context.reset();
    center.post(NotificationNames::taskMoved, QStringLiteral("task-1"));
    EXPECT_EQ(calls, 1);
    // The dead observer is not just skipped but no longer counted.
    EXPECT_EQ(center.observerCount(NotificationNames::taskMoved), 0);
}

TEST(NotificationNames, NamesWithoutObserversArePostedAndDropped) {
    NotificationCenter center;
    // Takes one name from each of the two lists. The explicit QString conversions give the braces
    // a single element type to loop over.
    for (const QString& name :
         {QString(NotificationNames::priorityAssignmentFailed), QString(NotificationNames::showToastNotification)}) {
        EXPECT_EQ(center.observerCount(name), 0);
        // Nothing is compared after the post; the test holds if the call returns normally with an
        // object and a map but nobody to receive them.
        center.post(name, QStringLiteral("x"), {{QStringLiteral("taskId"), QStringLiteral("task-1")}});
    }
}
