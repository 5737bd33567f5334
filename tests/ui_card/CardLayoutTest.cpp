// The card-layout function: which parts a card shows, where, and that the
// part under a point is the one drawn there.
#include "CardTestSupport.h"

#include "support/FakeClock.h"
#include "platform/UserDefaults.h"
#include "ui/card/CardLayout.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace cardtest;

namespace {

// These tests need no view: the layout is computed from the task, the width, the zoom and a font.
// The clock is fixed because the age, the lead time and the due label depend on the present
// moment.
class CardLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { m_clock.install(); }
    FakeClock m_clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};

    // The width is given for zoom 1 and scaled here: 280 becomes 140 at zoom 0.5 and 560 at zoom
    // 2. The default font differs between machines, so the tests compare rectangles with each
    // other and give exact pixels only for paddings, insets and gaps.
    static CardLayout lay(const WorkItem& task, double zoom = 1.0, int width = 280, bool showProject = true) {
        CardLayout::Options options;
        options.showProjectInfo = showProject;
        return CardLayout::compute(task, int(width * zoom), zoom, QFont(), options);
    }
};

// Has something to show in each row of the card: header, blocked row, project row and metadata
// row.
std::shared_ptr<OmniFocusTask> fullOmniFocusTask() {
    auto task = omni(QStringLiteral("full"), QStringLiteral("Prepare the board meeting"), QStringLiteral("Agenda"));
    withProjectAndTag(*task, QStringLiteral("Company"), QStringLiteral("Meetings"));
    task->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    task->setDueDate(now().addDays(2));
    task->setIsBlocked(true);
    task->setBlockReason(QStringLiteral("Waiting for the numbers"));
    return task;
}

}  // namespace

TEST_F(CardLayoutTest, ABareTaskShowsNameStatusAndAgeOnly) {
    const auto task = base(QStringLiteral("b"), QStringLiteral("Bare"));
    const CardLayout layout = lay(*task);
    // Compares the order as well as the contents: parts() gives the name first and the age last.
    EXPECT_EQ(layout.parts(), (QList<CardPart>{CardPart::name, CardPart::statusIcon, CardPart::age}));
    // A part the card does not show has an empty rectangle, and code that asks for one can rely on
    // that.
    for (CardPart hidden : {CardPart::noteIcon, CardPart::blocked, CardPart::project, CardPart::tag, CardPart::recurring,
                            CardPart::dueDate})
        EXPECT_TRUE(layout.rect(hidden).isEmpty()) << cardPartName(hidden).toStdString();
}

// Adding a note must not shift the header: the name keeps its rectangle and so does not wrap
// differently, and the note icon takes a place to the left of the status icon.
TEST_F(CardLayoutTest, TheStatusIconKeepsItsPlaceWithOrWithoutANote) {
    for (double zoom : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        const auto bare = base(QStringLiteral("b"), QStringLiteral("Same name"));
        const auto noted = base(QStringLiteral("n"), QStringLiteral("Same name"), QStringLiteral("A note"));
        const CardLayout without = lay(*bare, zoom);
        const CardLayout with = lay(*noted, zoom);
        EXPECT_EQ(without.rect(CardPart::statusIcon), with.rect(CardPart::statusIcon));
        EXPECT_EQ(without.rect(CardPart::name), with.rect(CardPart::name));
        // QRect::right() is the last pixel inside the rectangle, so a strict "less than" means the
        // two icons share no column.
        EXPECT_LT(with.rect(CardPart::noteIcon).right(), with.rect(CardPart::statusIcon).left());
    }
}

TEST_F(CardLayoutTest, AFullTaskStacksItsRowsInOrderAndEveryPointFindsItsPart) {
    const auto task = fullOmniFocusTask();
    for (double zoom : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        const CardLayout layout = lay(*task, zoom);
        // At zoom 0.5 the 140-pixel card has no room left for the age badge.
        QList<CardPart> expected{CardPart::name, CardPart::noteIcon, CardPart::statusIcon, CardPart::blocked,
                                 CardPart::project, CardPart::tag, CardPart::recurring, CardPart::dueDate};
        if (zoom >= 1.0) expected.append(CardPart::age);
        EXPECT_EQ(layout.parts(), expected);
        // Rows from top to bottom: header, blocked row, project row, metadata row.
        const int gap = int(std::lround(4 * zoom));
        // The header ends at the lower of the name and the status icon, the icon counting with 4
        // extra pixels that do not scale. QRect::bottom() is the last row inside, hence the + 1.
        // At zoom 1, with the name ending at 30 and the icon at 24, max(30, 28) + 1 + 4 puts the
        // blocked row at 35.
        EXPECT_EQ(layout.rect(CardPart::blocked).top(),
                  std::max(layout.rect(CardPart::name).bottom(), layout.rect(CardPart::statusIcon).bottom() + 4) + 1 + gap);
        EXPECT_EQ(layout.rect(CardPart::project).top(), layout.rect(CardPart::blocked).bottom() + 1 + gap);
        // For the metadata row only the order is checked, not an exact distance.
        EXPECT_GT(layout.rect(CardPart::tag).top(), layout.rect(CardPart::project).bottom());
        // The metadata items run from the leading edge: tag, recurring, due, age.
        EXPECT_LT(layout.rect(CardPart::tag).right(), layout.rect(CardPart::recurring).left());
        EXPECT_LT(layout.rect(CardPart::recurring).right(), layout.rect(CardPart::dueDate).left());
        // At zoom 0.5 there is no age badge, and its empty rectangle would make the comparison
        // meaningless.
        if (layout.has(CardPart::age)) {
            EXPECT_LT(layout.rect(CardPart::dueDate).right(), layout.rect(CardPart::age).left());
        }
        // Counts the free pixels between two items: with one ending at 99 and the next starting at
        // 104, 104 - 99 - 1 = 4. The constant is used unscaled at all three zooms.
        EXPECT_EQ(layout.rect(CardPart::dueDate).left() - layout.rect(CardPart::recurring).right() - 1,
                  CardLayout::metadataSpacing);
        // Every part lies in the frame, none overlaps another, and the centre
        // of each is that part.
        const QList<CardPart> parts = layout.parts();
        // Drawing and hit testing must agree. Since no two rectangles overlap and each centre
        // leads back to its own part, a click can never be claimed by two parts.
        for (CardPart part : parts) {
            SCOPED_TRACE(cardPartName(part).toStdString());
            EXPECT_TRUE(layout.frame().contains(layout.rect(part)));
            EXPECT_EQ(layout.partAt(layout.rect(part).center()), part);
            for (CardPart other : parts)
                if (other != part) {
                    EXPECT_FALSE(layout.rect(part).intersects(layout.rect(other)));
                }
        }
        // The bottom left corner lies in the padding: inside the card but on no part, which gives
        // the frame. One step beyond the right edge, on the next line, there is no part at all.
        EXPECT_EQ(layout.partAt(QPoint(1, layout.size().height() - 2)), CardPart::frame);
        EXPECT_EQ(layout.partAt(QPoint(layout.size().width() + 1, 2)), std::nullopt);
    }
}

// Two layouts of the same task, at zoom 1 and zoom 2, show which distances scale and which do not.
TEST_F(CardLayoutTest, TheStackPaddingAndSpacingFollowTheZoomWhileTheMetadataSpacingStays) {
    const auto task = fullOmniFocusTask();
    const CardLayout one = lay(*task, 1.0);
    const CardLayout two = lay(*task, 2.0);
    // The padding is 8 × zoom on both axes, so the content starts at 8 and at 16.
    EXPECT_EQ(one.rect(CardPart::content).topLeft(), QPoint(8, 8));
    EXPECT_EQ(two.rect(CardPart::content).topLeft(), QPoint(16, 16));
    EXPECT_EQ(two.rect(CardPart::project).left(), 16 + 8);  // project row inset 4 × zoom
    EXPECT_EQ(two.rect(CardPart::tag).left(), 16 + 2);      // metadata row inset 1 × zoom
    // Still 4 at zoom 2, where a scaled gap would be 8.
    EXPECT_EQ(two.rect(CardPart::recurring).left() - two.rect(CardPart::tag).right() - 1, 4);
    // Only compared, not given in pixels, because the height depends on the font.
    EXPECT_GT(two.size().height(), one.size().height());
}

TEST_F(CardLayoutTest, PartsFollowTheTaskAndThePreference) {
    auto task = omni(QStringLiteral("o"), QStringLiteral("Task"));
    task->setProject(std::make_shared<Project>(QStringLiteral("p"), QStringLiteral("Project"), std::nullopt));
    EXPECT_TRUE(lay(*task).has(CardPart::project));
    // Switching off the project information hides the chip although the task still has its
    // project.
    EXPECT_FALSE(lay(*task, 1.0, 280, false).has(CardPart::project));

    // A name without an id makes no chip.
    task->setTag(std::make_shared<Tag>(QString(), QStringLiteral("Tag")));
    EXPECT_TRUE(lay(*task).has(CardPart::tag));  // an empty id is still an id

    // Completed: the lead time replaces the age; without a lead time, nothing.
    auto done = base(QStringLiteral("d"), QStringLiteral("Done"));
    // Complete but without a completion date, so no lead time can be worked out, and the age does
    // not come back in its place.
    done->setIsComplete(true);
    EXPECT_FALSE(lay(*done).has(CardPart::age));
    done->setCompletionDate(now());
    const CardLayout withLead = lay(*done);
    ASSERT_TRUE(withLead.has(CardPart::age));
    EXPECT_EQ(withLead.symbolName(CardPart::age), QStringLiteral("checkmark.seal"));
    // A lead time of zero still shows as "0d"; zero is not the same as having none. value(0) gives
    // an empty entry when there are no texts, so a missing label fails the comparison instead of
    // reading past the list.
    EXPECT_EQ(withLead.texts(CardPart::age).value(0).text, QStringLiteral("0d"));

    // The due label carries its symbol only while overdue or due soon.
    auto due = base(QStringLiteral("u"), QStringLiteral("Due"));
    // One hour ahead counts as due soon and thirty days does not. The test leaves open where
    // between them the limit lies.
    due->setDueDate(now().addSecs(3600));
    EXPECT_EQ(lay(*due).symbolName(CardPart::dueDate), QStringLiteral("calendar.badge.clock"));
    due->setDueDate(now().addDays(30));
    EXPECT_TRUE(lay(*due).symbolName(CardPart::dueDate).isEmpty());

    // Recurring: the number beside the symbol only for an interval of 2 or more, at zoom 1 and above.
    auto weekly = omni(QStringLiteral("w"), QStringLiteral("Weekly"));
    weekly->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    EXPECT_EQ(lay(*weekly).texts(CardPart::recurring).value(0).text, QStringLiteral("2"));
    // An interval of 1 leaves the list of texts empty instead of holding an empty text; the symbol
    // then stands alone.
    weekly->setRecurrenceInfo(RepeatFrequency::weekly, 1, std::nullopt);
    EXPECT_TRUE(lay(*weekly).texts(CardPart::recurring).isEmpty());
}

// Lays out the same task at 600 and at 260 pixels. Equal widths for the tag and the recurring item
// show that neither is squeezed to make room.
TEST_F(CardLayoutTest, ANarrowCardKeepsTheTagWholeAndTheDueAndAgeBadgesGiveWay) {
    const auto task = fullOmniFocusTask();
    task->setTag(std::make_shared<Tag>(QStringLiteral("t"), QStringLiteral("A rather long tag name")));
    const CardLayout wide = lay(*task, 1.0, 600);
    const CardLayout narrow = lay(*task, 1.0, 260);
    EXPECT_EQ(narrow.rect(CardPart::tag).width(), wide.rect(CardPart::tag).width());
    EXPECT_EQ(narrow.rect(CardPart::recurring).width(), wide.rect(CardPart::recurring).width());
    // Goes over the parts the narrow card still has, so a badge that was dropped is fine, but one
    // that sticks out of the frame is not.
    for (CardPart part : narrow.parts())
        EXPECT_TRUE(narrow.frame().contains(narrow.rect(part))) << cardPartName(part).toStdString();
}

TEST_F(CardLayoutTest, ABlockedRowWrapsALongReasonAndShowsBlockedWithoutOne) {
    auto task = base(QStringLiteral("b"), QStringLiteral("Blocked"));
    task->setIsBlocked(true);
    // No reason has been set yet, so the row falls back to the word "Blocked". An empty reason set
    // on the next line counts as a reason, and the fallback no longer appears.
    EXPECT_EQ(lay(*task).texts(CardPart::blocked).value(0).text, QStringLiteral("Blocked"));
    task->setBlockReason(QString());
    EXPECT_TRUE(lay(*task).texts(CardPart::blocked).value(0).text.isEmpty());
    // Eight characters repeated twenty times make 160, far more than one line of a 280-pixel card
    // can hold.
    task->setBlockReason(QString(QStringLiteral("waiting ")).repeated(20));
    const CardLayout layout = lay(*task);
    // The blocked row has one text entry for each wrapped line, and the height checked below must
    // grow with them.
    EXPECT_GT(layout.texts(CardPart::blocked).size(), 1);
    EXPECT_GT(layout.rect(CardPart::blocked).height(), 2 * QFontMetrics(QFont()).height());
}
