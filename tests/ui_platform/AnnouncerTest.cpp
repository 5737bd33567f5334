#include "support/TestEnvironment.h"
#include "platform/Announcer.h"
#include "support/FakeClock.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {
struct CapturedEvent {
    QObject* object;
    QAccessible::Event type;
};
std::vector<CapturedEvent> captured;
void captureUpdate(QAccessibleEvent* event) { captured.push_back({event->object(), event->type()}); }

class AnnouncerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.install();
        Announcer::shared().clearRecent();
        Announcer::shared().resetDelivery();
        captured.clear();
        QAccessible::installUpdateHandler(captureUpdate);
        Announcer::shared().setAssumeScreenReader(true);
    }
    void TearDown() override {
        Announcer::shared().setAssumeScreenReader(false);
        QAccessible::installUpdateHandler(nullptr);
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

TEST_F(AnnouncerTest, DeliversAsDescriptionChangeOfFocusedWidgetAndRestoresItOnFocusChange) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setAccessibleDescription(QStringLiteral("Task name"));
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    field->setFocus();
    QApplication::processEvents();
    if (QGuiApplication::focusObject() != field) GTEST_SKIP() << "the offscreen platform gave no focus";

    captured.clear();
    Announcer::shared().announce(QStringLiteral("Task moved to Doing column"));
    EXPECT_EQ(field->accessibleDescription(), QStringLiteral("Task moved to Doing column"));
    const bool sent = std::any_of(captured.begin(), captured.end(), [&](const CapturedEvent& e) {
        return e.object == field && e.type == QAccessible::DescriptionChanged;
    });
    // Qt passes accessibility events on only while a screen reader is
    // attached, which the offscreen platform never has.
    if (QAccessible::isActive()) {
        EXPECT_TRUE(sent);
    }

    // A second announcement on the same widget keeps the original to restore.
    Announcer::shared().announce(QStringLiteral("Task marked complete"));
    button->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(field->accessibleDescription(), QStringLiteral("Task name"));

    // Without a screen reader nothing is touched.
    Announcer::shared().setAssumeScreenReader(false);
    Announcer::shared().announce(QStringLiteral("quiet"));
    EXPECT_EQ(button->accessibleDescription(), QString());
}

// Work that speaks and then moves the keyboard holds the delivery: the words
// land on the widget the keyboard ends on, once, in the order spoken, and are
// recorded at once.
TEST_F(AnnouncerTest, HeldAnnouncementsReachWhereTheKeyboardLandsWhenTheLastHoldEnds) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* from = new QLineEdit(&window);
    from->setAccessibleDescription(QStringLiteral("Old column"));
    auto* to = new QLineEdit(&window);
    to->setAccessibleDescription(QStringLiteral("New column"));
    layout->addWidget(from);
    layout->addWidget(to);
    window.show();
    window.activateWindow();
    from->setFocus();
    QApplication::processEvents();
    if (QGuiApplication::focusObject() != from) GTEST_SKIP() << "the offscreen platform gave no focus";

    QStringList delivered;
    {
        const Announcer::DeliveryHold outer;
        {
            const Announcer::DeliveryHold inner;
            Announcer::shared().announce(QStringLiteral("Task moved to Doing column"));
        }
        Announcer::shared().announce(QStringLiteral("Warning: WIP limit exceeded"));
        EXPECT_EQ(Announcer::shared().recentTexts(),
                  (QStringList{"Task moved to Doing column", "Warning: WIP limit exceeded"}));
        EXPECT_EQ(from->accessibleDescription(), QStringLiteral("Old column"));
        to->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QGuiApplication::focusObject(), to);
        EXPECT_EQ(to->accessibleDescription(), QStringLiteral("New column"));
    }
    EXPECT_EQ(from->accessibleDescription(), QStringLiteral("Old column"));
    EXPECT_EQ(to->accessibleDescription(), QStringLiteral("Task moved to Doing column"));
    clock.advance(Announcer::deliverySpacingMs());
    EXPECT_EQ(to->accessibleDescription(), QStringLiteral("Warning: WIP limit exceeded"));

    // After the hold, delivery goes through the installed one.
    Announcer::shared().setDelivery([&](const QString& text, Announcer::Priority) { delivered << text; });
    {
        const Announcer::DeliveryHold hold;
        Announcer::shared().announce(QStringLiteral("held"));
        EXPECT_TRUE(delivered.isEmpty());
    }
    EXPECT_EQ(delivered, QStringList{"held"});
}

// A screen reader reads the description when it gets to the event: each
// announcement stays long enough to be read, none is skipped or doubled, and
// a quiet moment lets the next one out at once.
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
