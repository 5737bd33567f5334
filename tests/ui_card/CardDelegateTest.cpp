// The delegate follows the minute clock and the card preferences, paints the
// state of each part and answers each part's tooltip.
#include "CardTestSupport.h"

#include "core/app/TimeManager.h"
#include "ui/common/Motion.h"
#include "support/FakeClock.h"
#include "platform/UserDefaults.h"
#include "ui/card/CardStyle.h"
#include "ui/card/TaskCardDelegate.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace cardtest;

namespace {

class CardDelegateTest : public ::testing::Test {
protected:
    // The preferences live in the shared standard store. Removing both keys before and after each
    // test makes it start from the defaults and keeps its values from reaching other tests.
    void SetUp() override {
        m_clock.install();
        UserDefaults::standard().removeObject(QStringLiteral("showProjectInfo"));
        UserDefaults::standard().removeObject(QStringLiteral("workAgeWarningDays"));
    }
    void TearDown() override {
        UserDefaults::standard().removeObject(QStringLiteral("showProjectInfo"));
        UserDefaults::standard().removeObject(QStringLiteral("workAgeWarningDays"));
    }
    // Paints row 0 and answers the image and the row's card layout.
    QImage paint(TaskCardDelegate& delegate, QStandardItemModel& model, CardLayout* layout = nullptr) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 320, 0);
        // The width must be set before this call, as the size hint is asked for with the same
        // option. The height then comes from the delegate, so the image is exactly one row high.
        option.rect.setHeight(delegate.sizeHint(option, model.index(0, 0)).height());
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels. White gives the colour checks a known background.
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        // Asked for at the same width of 320 as the painting, so that the part rectangles match
        // the image.
        if (layout) *layout = delegate.layoutFor(model.index(0, 0), 320);
        return image;
    }
    // Whether a pixel of `color` (within a small tolerance) lies in `rect` of the card.
    static bool hasColor(const QImage& image, QRect rect, const QColor& color) {
        // One matching pixel is enough, which suits thin glyphs and symbols.
        return shareOf(image, rect, color) > 0.0;
    }
    // The share of the pixels of `rect` that have `color` (within a small tolerance).
    static double shareOf(const QImage& image, QRect rect, const QColor& color) {
        // Layout rectangles are relative to the card, but the image holds the whole row, so they
        // are shifted by the row's margins. The margins are those of zoom 1.0, so these checks
        // hold only for a delegate at that zoom.
        rect.translate(TaskCardDelegate::rowMargins(1.0).left(), TaskCardDelegate::rowMargins(1.0).top());
        int matching = 0;
        // QRect's right() and bottom() are the last pixels inside it, hence <= in both loops.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each channel may be off by up to 23: a wanted 200 matches 177 to 223. This lets
                // slightly blended pixels count.
                if (std::abs(c.red() - color.red()) < 24 && std::abs(c.green() - color.green()) < 24 &&
                    std::abs(c.blue() - color.blue()) < 24)
                    ++matching;
            }
        // An empty rectangle gives 0 instead of a division by zero.
        return rect.isEmpty() ? 0.0 : double(matching) / (rect.width() * rect.height());
    }
    FakeClock m_clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};
};

}  // namespace

// The signal count is the measure here: each relevant change must add exactly one sizeHintChanged,
// and it is read right after the change, without running an event loop.
TEST_F(CardDelegateTest, PreferencesAndTheMinuteClockRelayoutAndRepaintEveryView) {
    TaskCardDelegate delegate;
    QSignalSpy changed(&delegate, &TaskCardDelegate::sizeHintChanged);
    QStandardItemModel model;
    auto task = omni(QStringLiteral("o"), QStringLiteral("Task"));
    // The task has a project throughout, so only the preference can make that part disappear from
    // the layout.
    withProjectAndTag(*task, QStringLiteral("Project"), QStringLiteral("Tag"));
    appendCard(model, task);
    EXPECT_TRUE(delegate.layoutFor(model.index(0, 0), 320).has(CardPart::project));

    UserDefaults::standard().setBool(QStringLiteral("showProjectInfo"), false);
    EXPECT_EQ(changed.size(), 1);
    // An invalid index stands for no single row, so the change concerns the whole view.
    EXPECT_FALSE(changed.first().at(0).toModelIndex().isValid());
    EXPECT_FALSE(delegate.layoutFor(model.index(0, 0), 320).has(CardPart::project));
    UserDefaults::standard().setInteger(QStringLiteral("workAgeWarningDays"), 3);
    EXPECT_EQ(changed.size(), 2);
    // A key the cards do not use must not cause a relayout, so the count stays at 2.
    UserDefaults::standard().setString(QStringLiteral("unrelated"), QStringLiteral("x"));
    EXPECT_EQ(changed.size(), 2);

    TimeManager minuteClock(60);
    delegate.setTimeManager(&minuteClock);
    // 60 * 1000 milliseconds are one full interval of the 60-second manager, so exactly one tick
    // arrives and brings the count to 3.
    m_clock.advance(60 * 1000);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(delegate.currentTime(), minuteClock.currentTime());
}

// The age stays at five days; only the stored threshold changes. Without one the badge is not
// orange, and with 4 it is, since 5 is more than 4.
TEST_F(CardDelegateTest, TheAgeBadgeTurnsOrangeAfterTheStoredThresholdAndANewNameRelaysTheCard) {
    TaskCardDelegate delegate;
    QStandardItemModel model;
    auto task = base(QStringLiteral("a"), QStringLiteral("Old task"));
    task->setCreationDate(daysAgo(5));
    appendCard(model, task);
    CardLayout layout;
    QImage image = paint(delegate, model, &layout);
    // value(0) gives an empty text when the part has none, so a missing badge fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(layout.texts(CardPart::age).value(0).text, QStringLiteral("5d"));
    EXPECT_FALSE(hasColor(image, layout.rect(CardPart::age), CardStyle::orange()));
    UserDefaults::standard().setInteger(QStringLiteral("workAgeWarningDays"), 4);
    image = paint(delegate, model, &layout);
    EXPECT_TRUE(hasColor(image, layout.rect(CardPart::age), CardStyle::orange()));

    // The layout follows the task: a renamed, blocked task gets its new name and row.
    task->setName(QStringLiteral("Renamed task"));
    // The task is changed directly and the model is not told, so the delegate has to notice by
    // itself that its earlier layout is out of date.
    task->setIsBlocked(true);
    image = paint(delegate, model, &layout);
    EXPECT_EQ(layout.nameText(), QStringLiteral("Renamed task"));
    // Fatal, since the next check needs the symbol rectangle of this part.
    ASSERT_TRUE(layout.has(CardPart::blocked));
    EXPECT_TRUE(hasColor(image, layout.symbolRect(CardPart::blocked), CardStyle::red()));
}

TEST_F(CardDelegateTest, TheFocusedPartIsTintedWithTheAccent) {
    TaskCardDelegate delegate;
    QStandardItemModel model;
    auto task = base(QStringLiteral("f"), QStringLiteral("Focus"));
    // Twenty days ahead gives the card a due date part without the overdue or due soon state,
    // which could bring a colour of its own.
    task->setDueDate(now().addDays(20));
    appendCard(model, task);
    // The role holds the part as a plain int, so the enum value is converted.
    model.setData(model.index(0, 0), int(CardPart::dueDate), CardRoles::focusedPart);
    CardLayout layout;
    const QImage image = paint(delegate, model, &layout);
    QColor accent = QPalette().color(QPalette::Highlight);
    // The accent at 0.2 over the white card.
    const QColor tint = QColor::fromRgbF(1 - 0.2f * (1 - accent.redF()), 1 - 0.2f * (1 - accent.greenF()),
                                         1 - 0.2f * (1 - accent.blueF()));
    // More than half is asked for, not all, because the text and symbol cover some of the tint.
    // The age part must stay under a tenth, which shows that the tint keeps to the focused part.
    EXPECT_GT(shareOf(image, layout.rect(CardPart::dueDate), tint), 0.5);
    EXPECT_LT(shareOf(image, layout.rect(CardPart::age), tint), 0.1);
}

// toolTipFor() is static and works from the task alone, so neither a model nor a delegate is
// needed.
TEST_F(CardDelegateTest, EachPartAnswersItsTooltip) {
    auto task = omni(QStringLiteral("t"), QStringLiteral("Name"));
    withProjectAndTag(*task, QStringLiteral("Home"), QStringLiteral("Errands"));
    task->setRecurrenceInfo(RepeatFrequency::daily, 3, std::nullopt);
    // Being blocked decides the status icon's tooltip, though the task also comes from OmniFocus.
    task->setIsBlocked(true);
    task->setCreationDate(daysAgo(2));
    EXPECT_EQ(TaskCardDelegate::toolTipFor(*task, CardPart::statusIcon),
              QStringLiteral("Blocked task. Click to see or add reason."));
    EXPECT_EQ(TaskCardDelegate::toolTipFor(*task, CardPart::project), QStringLiteral("Open project 'Home' in OmniFocus"));
    EXPECT_EQ(TaskCardDelegate::toolTipFor(*task, CardPart::tag), QStringLiteral("Open tag 'Errands' in OmniFocus"));
    EXPECT_EQ(TaskCardDelegate::toolTipFor(*task, CardPart::recurring), QStringLiteral("Repeats every 3 days"));
    // Only the start is compared, so the rest of the age tooltip may change freely.
    EXPECT_TRUE(TaskCardDelegate::toolTipFor(*task, CardPart::age).startsWith(QStringLiteral("Task is 2 days old")));
    // Chips of a task kept here are not links: they name the project or tag only.
    auto kept = plain(QStringLiteral("plaintext-k"), QStringLiteral("Kept"));
    withProjectAndTag(*kept, QStringLiteral("Home"), QStringLiteral("Errands"));
    EXPECT_EQ(TaskCardDelegate::toolTipFor(*kept, CardPart::project), QStringLiteral("Home"));
    EXPECT_EQ(TaskCardDelegate::toolTipFor(*kept, CardPart::tag), QStringLiteral("Errands"));
    // This task is not blocked, and its status icon has nothing to explain.
    EXPECT_TRUE(TaskCardDelegate::toolTipFor(*kept, CardPart::statusIcon).isEmpty());
}

// The same delegate is asked again after each change, so a layout kept from the earlier priority
// would show the old symbol. The values 6 and 7 lie on either side of a step: 6 has two marks, 7
// has one.
TEST_F(CardDelegateTest, TheStatusSymbolFollowsAReminderPriorityChange) {
    TaskCardDelegate delegate;
    QStandardItemModel model;
    auto task = reminder(QStringLiteral("reminder_p"), QStringLiteral("Parcel"));
    appendCard(model, task);
    EXPECT_EQ(delegate.layoutFor(model.index(0, 0), 320).statusSymbol(), QStringLiteral("info.circle"));
    task->setReminderPriority(6);
    EXPECT_EQ(delegate.layoutFor(model.index(0, 0), 320).statusSymbol(), QStringLiteral("exclamationmark.2"));
    task->setReminderPriority(7);
    EXPECT_EQ(delegate.layoutFor(model.index(0, 0), 320).statusSymbol(), QStringLiteral("exclamationmark"));
}

// Name and description are separate: the name says what the part is, the description what can be
// done with it or what it means. The time is passed in, so the due state does not depend on a
// delegate's clock.
TEST_F(CardDelegateTest, EachPartHasItsSpokenLabelAndHint) {
    auto task = omni(QStringLiteral("a"), QStringLiteral("Spoken"), QStringLiteral("n"));
    withProjectAndTag(*task, QStringLiteral("Home"), QStringLiteral("Errands"));
    task->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    task->setIsBlocked(true);
    task->setCreationDate(daysAgo(1));
    // One hour ahead, which makes the due date's description say "due soon".
    task->setDueDate(now().addSecs(3600));
    using T = TaskCardDelegate;
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::blocked, now()).name, QStringLiteral("Blocked indicator: Blocked"));
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::blocked, now()).description,
              QStringLiteral("Press Return to edit block reason"));
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::statusIcon, now()).name, QStringLiteral("Blocked task"));
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::project, now()).description,
              QStringLiteral("Double tap to open this project in OmniFocus"));
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::tag, now()).name, QStringLiteral("Tag: Errands"));
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::recurring, now()).description,
              QStringLiteral("Shows that this task repeats every 2 weeks"));
    // The caller supplies the due text and it is spoken as given after "Due", so the spoken name
    // can match the text on the card.
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::dueDate, now(), QStringLiteral("10:00")).name,
              QStringLiteral("Due 10:00"));
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::dueDate, now(), QStringLiteral("10:00")).description,
              QStringLiteral("Task is due soon"));
    EXPECT_EQ(T::accessibleTextFor(*task, CardPart::age, now()).name, QStringLiteral("Task age: 1 day"));
    EXPECT_FALSE(T::accessibleTextFor(*task, CardPart::noteIcon, now()).name.isEmpty());
    // A chip of a task kept here is no link, so it offers no hint.
    auto kept = plain(QStringLiteral("plaintext-k"), QStringLiteral("Kept"));
    withProjectAndTag(*kept, QStringLiteral("Home"), QStringLiteral("Errands"));
    EXPECT_EQ(T::accessibleTextFor(*kept, CardPart::project, now()).name, QStringLiteral("Project: Home"));
    // The name is still spoken; only the hint depends on the chip being a link.
    EXPECT_TRUE(T::accessibleTextFor(*kept, CardPart::project, now()).description.isEmpty());
}

TEST_F(CardDelegateTest, AFlaggedCardDrawnFromItsCachesFollowsEveryChangeOfItsLook) {
    // A flagged card is turned once into an image and its source dot drawn
    // once; a delegate that painted it before must paint each new look as a
    // delegate that never saw the card does.
    auto task = omni(QStringLiteral("t-flag"), QStringLiteral("Call the bank about the mortgage offer"));
    task->setIsFlagged(true);
    QStandardItemModel model;
    appendCard(model, task);
    // Kept for the whole test, so whatever it has cached from one look is still there when the
    // next is painted.
    TaskCardDelegate warm;
    // The lambda returns nothing, as a fatal assertion inside it requires. Such a failure leaves
    // only the lambda, and the test goes on to its next step.
    const auto same = [&](const char* look) {
        SCOPED_TRACE(look);
        // A change of look eases in from the one painted before: compared
        // once it has come to rest.
        paint(warm, model);
        ASSERT_TRUE(Motion::settle());
        // Has painted nothing before, so it has no cached image and no earlier look to ease from.
        TaskCardDelegate fresh;
        // The zoom belongs to the delegate, not the model, so it must be copied or the two images
        // would differ in size.
        fresh.setZoomLevel(warm.zoomLevel());
        const QImage expected = paint(fresh, model);
        // Compares every pixel without tolerance; even a small leftover of an old look fails.
        EXPECT_TRUE(paint(warm, model) == expected);
    };
    same("at rest");
    model.setData(model.index(0, 0), true, CardRoles::selected);
    same("selected");
    warm.setHoveredPart(model.index(0, 0), CardPart::sourceDot);
    // This paint starts the easing towards the hovered look, settle() brings it to its end, and
    // the next paint captures the result. The same three steps follow when the hover is cleared.
    paint(warm, model);
    ASSERT_TRUE(Motion::settle());
    // Hover is also set on the delegate, and same() would compare with one that has none. So this
    // image is held against the card's own look without hover, with the selection unchanged in
    // both.
    const QImage hovered = paint(warm, model);
    warm.setHoveredPart(model.index(0, 0), std::nullopt);
    paint(warm, model);
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(paint(warm, model) == hovered) << "the dot grows under the pointer";
    task->setName(QStringLiteral("Call the bank"));
    same("renamed");
    task->setIsBlocked(true);
    same("blocked");
    // Images cached at the earlier zoom have the wrong size now and must not be reused.
    warm.setZoomLevel(1.5);
    same("zoomed");
    UserDefaults::standard().setBool(QStringLiteral("showFlaggedEffects"), false);
    same("without the tilt");
    // The fixture does not reset this key, so it is removed here, which also brings the default
    // look back for the last comparison.
    UserDefaults::standard().removeObject(QStringLiteral("showFlaggedEffects"));
    same("tilted again");
}
