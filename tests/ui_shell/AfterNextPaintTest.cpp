// A call made once the window has repainted: it comes after the repaint and
// after what the repaint itself queued (a frame's own follow-ups), so long
// work in it never holds those up.
#include "ui/app/AfterNextPaint.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window whose paint queues a follow-up of its own, as the first frame
// with cards does.
class FollowedPaint : public QWidget {
public:
    explicit FollowedPaint(QStringList& order) : m_order(order) {}

protected:
    void paintEvent(QPaintEvent*) override {
        m_order.append(QStringLiteral("painted"));
        QTimer::singleShot(0, this, [this] { m_order.append(QStringLiteral("the paint's follow-up")); });
    }

private:
    QStringList& m_order;
};

void runPosted(const QStringList& order, qsizetype until) {
    for (int round = 0; round < 20 && order.size() < until; ++round) QCoreApplication::processEvents();
}

TEST(AfterNextPaintTest, TheCallComesAfterTheRepaintAndWhatTheRepaintQueued) {
    QStringList order;
    FollowedPaint window(order);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    runPosted(order, 2);
    order.clear();

    QObject context;
    new AfterNextPaint(&window, &context, [&order] { order.append(QStringLiteral("called")); });
    window.update();
    runPosted(order, 3);
    EXPECT_EQ(order, (QStringList{"painted", "the paint's follow-up", "called"}));

    // Once only.
    order.clear();
    window.update();
    runPosted(order, 3);
    EXPECT_EQ(order, (QStringList{"painted", "the paint's follow-up"}));
}

}  // namespace
