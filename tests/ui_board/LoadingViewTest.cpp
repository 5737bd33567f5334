// The loading card: a bar only strictly between 0 and 1, the spoken value.

#include "ui/app/LoadingView.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

TEST(LoadingView, ABarOnlyStrictlyBetweenZeroAndOneElseABusyIndicator) {
    LoadingView view;
    struct Case {
        double progress;
        bool bar;
        const char* value;
    };
    const QList<Case> cases = {{0.5, true, "50%"},           {0.999, true, "99%"},
                               {0.456, true, "45%"},         {0.0, false, "Loading"},
                               {1.0, false, "Loading"},      {-1.0, false, "Loading"},
                               {std::numeric_limits<double>::quiet_NaN(), false, "Loading"}};
    for (const Case& c : cases) {
        view.setProgress(c.progress, QStringLiteral("Fetching tasks"));
        const bool busy = view.progressBar()->minimum() == 0 && view.progressBar()->maximum() == 0;
        EXPECT_EQ(!busy, c.bar) << c.progress;
        EXPECT_EQ(view.percentLabel()->text(), QString::fromLatin1(c.value)) << c.progress;
        EXPECT_EQ(view.progressBar()->accessibleDescription(), QString::fromLatin1(c.value)) << c.progress;
    }
    EXPECT_EQ(view.messageLabel()->text(), QStringLiteral("Fetching tasks"));
    // A long message wraps; the card keeps its width.
    view.setProgress(0.2, QString(QStringLiteral("a long status message ")).repeated(10));
    view.resize(800, 600);
    view.show();
    EXPECT_TRUE(view.messageLabel()->wordWrap());
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("loadingCard"))->width(), 300);
}

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// Steps told one after another (as a load tells them when its sources finish
// in one turn) are painted with the window's next frame, not each at once:
// painting the bar paints the card's shadow with it.
TEST(LoadingView, StepsToldInOneTurnArePaintedTogetherWithTheNextFrame) {
    LoadingView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    PaintCounter counter;
    view.progressBar()->installEventFilter(&counter);
    view.setProgress(0.3, QStringLiteral("Loaded 10 tasks from Plain Text"));
    view.setProgress(0.95, QStringLiteral("Loaded 10 total tasks"));
    EXPECT_EQ(counter.paints, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 2000));
    EXPECT_EQ(view.progressBar()->value(), 950);
    EXPECT_EQ(view.progressBar()->accessibleDescription(), QStringLiteral("95%"));
    EXPECT_TRUE(view.progressBar()->updatesEnabled());
}
