// The order in which Tab and Shift-Tab walk the parts a card shows. The keys
// themselves are tested on the real board (ui_board).
#include "CardTestSupport.h"

#include "support/FakeClock.h"
#include "ui/card/CardFocus.h"

#include <gtest/gtest.h>

using namespace cardtest;

namespace {

// A task with a note, project, tag, repetition, due date and block, so the optional parts are
// present and the walk has something to skip when one is left out.
WorkItemPtr fullTask() {
    auto task = omni(QStringLiteral("of-1"), QStringLiteral("Everything"), QStringLiteral("A note"));
    withProjectAndTag(*task, QStringLiteral("Company"), QStringLiteral("Meetings"));
    task->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    task->setDueDate(now().addDays(2));
    task->setIsBlocked(true);
    return task;
}

}  // namespace

TEST(CardFocusOrder, WalksTheShownPartsInOrderAndWraps) {
    // Installed before the tasks are built, because fullTask() sets its due date relative to
    // now().
    FakeClock clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};
    clock.install();
    const auto bare = base(QStringLiteral("b"), QStringLiteral("Bare"));
    const WorkItemPtr full = fullTask();
    using P = CardPart;
    // An empty from means that no part has the focus yet. The name is printed when a case fails.
    struct Case {
        const char* name;
        WorkItemPtr task;
        bool showProjectInfo;
        std::optional<P> from;
        bool reverse;
        std::optional<P> expected;
    };
    // The bare task shows the full circle: nothing, name, status icon, age, name again. The
    // recurring part is not a stop, so starting there acts like starting from nothing: forward
    // gives the first part, back the last.
    const Case cases[] = {
        {"bare: first is the name", bare, true, std::nullopt, false, P::name},
        {"bare: name to icon", bare, true, P::name, false, P::statusIcon},
        {"bare: icon to age", bare, true, P::statusIcon, false, P::age},
        {"bare: age wraps to name", bare, true, P::age, false, P::name},
        {"bare: Shift-Tab from nothing is the age", bare, true, std::nullopt, true, P::age},
        {"bare: Shift-Tab from the name wraps to the age", bare, true, P::name, true, P::age},
        {"full: name to the note", full, true, P::name, false, P::noteIcon},
        {"full: icon to blocked", full, true, P::statusIcon, false, P::blocked},
        {"full: blocked to project", full, true, P::blocked, false, P::project},
        {"full without project info: blocked to tag", full, false, P::blocked, false, P::tag},
        {"full: tag to due date, never the recurring part", full, true, P::tag, false, P::dueDate},
        {"full: from the recurring part forward is the name", full, true, P::recurring, false, P::name},
        {"full: from the recurring part back is the age", full, true, P::recurring, true, P::age},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = c.reverse ? CardFocus::previous(*c.task, c.from, c.showProjectInfo)
                                   : CardFocus::next(*c.task, c.from, c.showProjectInfo);
        EXPECT_EQ(got, c.expected);
    }
    // Checks the order itself as well, since the cases above try only some of the steps.
    EXPECT_FALSE(CardFocus::tabOrder().contains(CardPart::recurring));
}
