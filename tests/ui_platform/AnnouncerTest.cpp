#include "support/TestEnvironment.h"
#include "platform/Announcer.h"
#include "support/FakeClock.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {
class AnnouncerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.install();
        Announcer::shared().clearRecent();
        Announcer::shared().resetDelivery();
        Announcer::shared().setAssumeScreenReader(true);
    }
    void TearDown() override {
        Announcer::shared().setAssumeScreenReader(false);
        Announcer::shared().resetDelivery();
    }
    FakeClock clock;
};
}  // namespace

TEST_F(AnnouncerTest, RecordsEveryAnnouncementWithItsPriorityInOrder) {
    Announcer& a = Announcer::shared();
    QSignalSpy spy(&a, &Announcer::announced);
    a.announce(QStringLiteral("Task marked complete"));
    a.announce(QStringLiteral("Warning: WIP limit exceeded"), Announcer::Priority::High);
    a.announce(QString());  // an empty text is still an announcement
    const auto recent = a.recent();
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0].text, QStringLiteral("Task marked complete"));
    EXPECT_EQ(recent[0].priority, Announcer::Priority::Default);
    EXPECT_EQ(recent[1].priority, Announcer::Priority::High);
    EXPECT_EQ(recent[2].text, QString());
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(AnnouncerTest, KeepsOnlyTheMostRecentAnnouncements) {
    Announcer& a = Announcer::shared();
    a.setDelivery(nullptr);
    for (int i = 0; i < Announcer::recentLimit() + 5; ++i) a.announce(QString::number(i));
    const QStringList texts = a.recentTexts();
    ASSERT_EQ(texts.size(), Announcer::recentLimit());
    EXPECT_EQ(texts.first(), QStringLiteral("5"));
    EXPECT_EQ(texts.last(), QString::number(Announcer::recentLimit() + 4));
}

// Each announcement is an object of role notification named by its text,
// shown to the screen reader as it is delivered, with no window and nothing
// focused: the newest shows, the few before it stay hidden for a reader
// that comes to them late, and older ones go.
TEST_F(AnnouncerTest, DeliversEachAnnouncementAsAShowingNotificationWhateverHasFocus) {
    ASSERT_EQ(QGuiApplication::focusObject(), nullptr);
    Announcer& a = Announcer::shared();
    QStringList texts;
    for (int i = 0; i <= Announcer::keptNotices(); ++i) texts << QStringLiteral("Announcement %1").arg(i);
    QList<QPointer<QObject>> holders;
    for (const QString& text : texts) {
        a.announce(text);
        clock.advance(Announcer::deliverySpacingMs());
        const auto notices = a.notices();
        ASSERT_FALSE(notices.isEmpty());
        QAccessibleInterface* newest = notices.constLast();
        holders << newest->object();
        EXPECT_EQ(newest->role(), QAccessible::Notification);
        EXPECT_EQ(newest->text(QAccessible::Name), text);
        EXPECT_FALSE(newest->state().invisible);
        EXPECT_EQ(newest->parent(), QAccessible::queryAccessibleInterface(qApp));
    }
    const auto notices = a.notices();
    ASSERT_EQ(notices.size(), Announcer::keptNotices());
    for (qsizetype i = 0; i + 1 < notices.size(); ++i) {
        EXPECT_TRUE(notices.at(i)->state().invisible);
        // A notice keeps its own words.
        EXPECT_EQ(notices.at(i)->text(QAccessible::Name), texts.at(texts.size() - notices.size() + i));
    }
    EXPECT_TRUE(holders.first().isNull()) << "the oldest notice is gone";

    // Without a screen reader nothing is shown. (The offscreen platform has
    // none: the events that show a notice to one are read off the bus by
    // the announcements journey.)
    Announcer::shared().setAssumeScreenReader(false);
    a.announce(QStringLiteral("quiet"));
    clock.advance(Announcer::deliverySpacingMs());
    EXPECT_EQ(a.notices().constLast()->text(QAccessible::Name), texts.constLast());
}

// Work that speaks and then moves the keyboard holds the delivery: the words
// are recorded at once and reach the screen reader, in order and once each,
// when the last hold ends, after the focus has moved.
TEST_F(AnnouncerTest, HeldAnnouncementsGoOutWhenTheLastHoldEnds) {
    QStringList delivered;
    Announcer::shared().setDelivery([&](const QString& text, Announcer::Priority) { delivered << text; });
    {
        const Announcer::DeliveryHold outer;
        {
            const Announcer::DeliveryHold inner;
            Announcer::shared().announce(QStringLiteral("Task moved to Doing column"));
        }
        Announcer::shared().announce(QStringLiteral("Warning: WIP limit exceeded"));
        EXPECT_EQ(Announcer::shared().recentTexts(),
                  (QStringList{"Task moved to Doing column", "Warning: WIP limit exceeded"}));
        EXPECT_TRUE(delivered.isEmpty());
    }
    EXPECT_EQ(delivered, QStringList{"Task moved to Doing column"});
    clock.advance(Announcer::deliverySpacingMs());
    EXPECT_EQ(delivered, (QStringList{"Task moved to Doing column", "Warning: WIP limit exceeded"}));
}

// Announcements go out spaced apart so that none cuts another short: in
// order, none skipped or doubled, and a quiet moment lets the next one out
// at once.
TEST_F(AnnouncerTest, DeliversAnnouncementsInOrderSpacedApartSoNoneReplacesAnotherUnread) {
    Announcer& a = Announcer::shared();
    QList<std::pair<QString, qint64>> delivered;
    const qint64 start = clock.nowMSecsSinceEpoch();
    a.setDelivery([&](const QString& text, Announcer::Priority) {
        delivered.append({text, clock.nowMSecsSinceEpoch() - start});
    });
    const qint64 spacing = Announcer::deliverySpacingMs();
    // A completion as the board makes it: the board's words, then the card's
    // two a little later.
    a.announce(QStringLiteral("Task marked complete"));
    clock.advance(100);
    a.announce(QStringLiteral("Task spins"), Announcer::Priority::High);
    clock.advance(100);
    a.announce(QStringLiteral("Task completed"), Announcer::Priority::High);
    EXPECT_EQ(delivered.size(), 1);
    clock.advance(3 * spacing);
    const QList<std::pair<QString, qint64>> spaced{
        {"Task marked complete", 0}, {"Task spins", spacing}, {"Task completed", 2 * spacing}};
    EXPECT_EQ(delivered, spaced);
    EXPECT_EQ(a.recentTexts(), (QStringList{"Task marked complete", "Task spins", "Task completed"}));

    delivered.clear();
    a.announce(QStringLiteral("Task moved to Doing column"));
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered.first().second, 200 + 3 * spacing);

    // A turn asked of a scheduler that has gone (a test's clock) never comes;
    // the next announcement asks the one installed now.
    a.announce(QStringLiteral("waits"));
    {
        FakeClock later(clock.now());
        later.install();
        later.advance(spacing);
        a.announce(QStringLiteral("after it"));
        later.advance(2 * spacing);
    }
    EXPECT_EQ(delivered.size(), 3);
    EXPECT_EQ(delivered.at(1).first, QStringLiteral("waits"));
    EXPECT_EQ(delivered.at(2).first, QStringLiteral("after it"));
}

TEST_F(AnnouncerTest, CallsFromOtherThreadsArriveOnTheMainThread) {
    Announcer& a = Announcer::shared();
    QThread* deliveredOn = nullptr;
    a.setDelivery([&](const QString&, Announcer::Priority) { deliveredOn = QThread::currentThread(); });
    std::thread worker([] { Announcer::shared().announce(QStringLiteral("from a worker")); });
    worker.join();
    QDeadlineTimer deadline(5000);
    while (a.recentTexts().isEmpty() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(a.recentTexts(), QStringList{QStringLiteral("from a worker")});
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}
