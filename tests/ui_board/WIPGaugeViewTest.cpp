// The work-in-progress gauge: fill, colours, texts and the pulse over the
// limit, driven by the fake clock. With BREVANT_BOARD_SCREENSHOTS set to a
// folder, pictures at 0, the warning level, the maximum and over the limit
// are written there on a light and a dark palette.
#include "board/BoardTestSupport.h"
#include "support/ScreenshotPalette.h"

#include "core/board/WIPGaugeSettings.h"
#include "support/FakeClock.h"
#include "ui/board/BoardColors.h"
#include "ui/board/WIPGaugeView.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// Fixture for the gauge tests. The settings are built once the base fixture is up and destroyed
// before it goes down. The gauges take the settings by reference and follow later changes to them,
// so each test keeps its gauges in local scope, or owned by a local widget, and they are gone
// before TearDown resets the settings.
class WIPGaugeViewTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        settings = std::make_unique<WIPGaugeSettings>();
    }
    void TearDown() override {
        settings.reset();
        BoardTest::TearDown();
    }
    std::unique_ptr<WIPGaugeSettings> settings;
};

// One gauge walks through the whole table, so each row also checks the change from the row before
// it, not just a freshly built gauge. The rows rely on the settings' starting values: a maximum of
// 30 and a warning level that takes effect at 20.
TEST_F(WIPGaugeViewTest, FillColoursAndTextsFollowTheThresholds) {
    // One row of the table. hintStart is compared with the whole hint, not just its beginning.
    struct Case {
        int count;
        double fillWidth;
        QString fill;
        QString text;
        QString percent;
        QColor percentColor;  // invalid: the secondary text colour
        QString emoji;
        QString description;
        QString hintStart;
    };
    const QString healthy = QStringLiteral("Work in progress within acceptable range. Maximum threshold is 30.");
    const QString approaching = QStringLiteral("Work in progress approaching maximum threshold. Current limit is 30.");
    const QString over = QStringLiteral("Work in progress exceeds maximum threshold of 30. Consider completing some "
                                        "tasks before starting new ones.");
    // The counts sit on both sides of each threshold. The full bar is 200 wide: 19 of 30 fills
    // 126.67 and 20 fills 133.33. Percentages are cut, not rounded, so 20/30 = 66.67 shows as 66%.
    // At exactly 30 the fill is already red, while the percentage stays orange and the hint still
    // says approaching; only 31 counts as over. There the bar stays at 200 while the percentage
    // goes on to 103%.
    const QList<Case> cases{
        {0, 0, QStringLiteral("#22c55e"), QStringLiteral("0/30 WIP"), QStringLiteral("0%"), {},
         QStringLiteral("\u2705"), QStringLiteral("Healthy level"), healthy},
        {19, 200.0 * 19 / 30, QStringLiteral("#22c55e"), QStringLiteral("19/30 WIP"), QStringLiteral("63%"), {},
         QStringLiteral("\u2705"), QStringLiteral("Healthy level"), healthy},
        {20, 200.0 * 20 / 30, QStringLiteral("#f59e0b"), QStringLiteral("20/30 WIP"), QStringLiteral("66%"),
         BoardColors::orange(), QStringLiteral("\u26A1\uFE0F"), QStringLiteral("Approaching capacity"), approaching},
        {30, 200, QStringLiteral("#ef4444"), QStringLiteral("30/30 WIP"), QStringLiteral("100%"), BoardColors::orange(),
         QStringLiteral("\u26A0\uFE0F"), QStringLiteral("At maximum capacity"), approaching},
        {31, 200, QStringLiteral("#ef4444"), QStringLiteral("31/30 WIP"), QStringLiteral("103%"), BoardColors::red(),
         QStringLiteral("\U0001F525"), QStringLiteral("Overloaded"), over},
    };
    WIPGaugeView gauge(0, *settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        gauge.setWipCount(c.count);
        EXPECT_NEAR(gauge.fillWidth(), c.fillWidth, 1e-9);
        EXPECT_EQ(gauge.fillColor().name(), c.fill);
        EXPECT_EQ(gauge.gaugeText(), c.text);
        EXPECT_EQ(gauge.percentageText(), c.percent);
        // For rows without a colour of their own the check only rules out orange, so it does not
        // depend on the exact shade of the palette.
        if (c.percentColor.isValid()) EXPECT_EQ(gauge.percentageColor(), c.percentColor);
        else EXPECT_NE(gauge.percentageColor(), BoardColors::orange());
        EXPECT_EQ(gauge.statusEmoji(), c.emoji);
        EXPECT_EQ(gauge.statusDescription(), c.description);
        EXPECT_EQ(gauge.accessibilityHint(), c.hintStart);
    }
    // 7/30 = 23.3, cut to 23%, and 7 is below the warning level, hence the healthy status.
    gauge.setWipCount(7);
    EXPECT_EQ(gauge.accessibilityValue(),
              QStringLiteral("7 work items in progress, which is 23% of capacity. Status: Healthy level"));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&gauge);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Work in progress gauge"));
    EXPECT_EQ(element->text(QAccessible::Value), gauge.accessibilityValue());
    // A screen reader meets the gauge as one element with a name and a value, not as separate
    // pieces of text.
    EXPECT_EQ(element->childCount(), 0);

    // A raised maximum redraws at once; a maximum of 0 leaves an empty bar.
    settings->setMaxThreshold(40);
    EXPECT_EQ(gauge.gaugeText(), QStringLiteral("7/40 WIP"));
    // The warning level goes down first, so it does not stand above the maximum between the two
    // calls.
    settings->setWarnThreshold(0);
    settings->setMaxThreshold(0);
    gauge.setWipCount(0);
    // 0 of 0 has no quotient, yet the width and the percentage must come out as 0. The status
    // compares the count with the maximum instead, and 0 has reached 0, so it reads as at maximum
    // although the bar is empty.
    EXPECT_EQ(gauge.fillWidth(), 0);
    EXPECT_EQ(gauge.percentageText(), QStringLiteral("0%"));
    EXPECT_EQ(gauge.statusDescription(), QStringLiteral("At maximum capacity"));
}

// The pulse is on as soon as the gauge is built over the limit, and each interval of the fake
// clock flips it.
TEST_F(WIPGaugeViewTest, OverTheLimitTheFillPulsesOnTheTimerAndStopsAtOnceBelow) {
    WIPGaugeView gauge(31, *settings);
    gauge.show();
    EXPECT_TRUE(gauge.pulseAnimation());
    m_clock->advance(WIPGaugeView::pulseIntervalMs);
    EXPECT_FALSE(gauge.pulseAnimation());
    m_clock->advance(WIPGaugeView::pulseIntervalMs);
    EXPECT_TRUE(gauge.pulseAnimation());

    // 30 is the maximum itself and not over it, so the pulse ends and the fill must return to full
    // opacity, even if it was dimmed at that moment.
    gauge.setWipCount(30);
    EXPECT_FALSE(gauge.pulseAnimation());
    EXPECT_DOUBLE_EQ(gauge.fillOpacity(), 1.0);
    // An odd number of intervals: a timer still running would flip the pulse three times and leave
    // it on, while an even number would hide that.
    m_clock->advance(3 * WIPGaugeView::pulseIntervalMs);
    EXPECT_FALSE(gauge.pulseAnimation());

    // Over again: the pulse starts without waiting for the timer.
    gauge.setWipCount(45);
    EXPECT_TRUE(gauge.pulseAnimation());
}

TEST_F(WIPGaugeViewTest, AtLargeCountsTheGaugeWidensAndStaysClearOfTheNextToolbarButton) {
    QToolBar bar;
    settings->setMaxThreshold(5);
    auto* gauge = new WIPGaugeView(3, *settings, &bar);
    bar.addWidget(gauge);
    auto* next = new QToolButton(&bar);
    next->setText(QStringLiteral("Donate"));
    bar.addWidget(next);
    bar.resize(900, 40);
    bar.show();
    // Measured at a count of 3 of 5, as the width the larger counts must exceed.
    const int restingWidth = gauge->width();
    for (int count : {268, 26815}) {
        SCOPED_TRACE(count);
        gauge->setWipCount(count);
        // The first pass delivers the layout request caused by the longer text, activate() makes
        // the toolbar lay itself out, and the second pass delivers what follows from that.
        // Geometry read earlier could still be the old one.
        QApplication::processEvents();
        bar.layout()->activate();
        QApplication::processEvents();
        // The bar, the percentage and the emoji fit the gauge, and it ends before the button.
        EXPECT_GE(gauge->width(), gauge->sizeHint().width());
        EXPECT_GT(gauge->width(), restingWidth);
        EXPECT_LE(gauge->geometry().right(), next->geometry().left());
    }
    // 26815 / 5 = 5363 times the maximum, shown in full without a cap or a shortened form.
    EXPECT_EQ(gauge->percentageText(), QStringLiteral("536300%"));
}

// Runs with or without the folder: the drawing checks are always made, and only the writing of the
// pictures depends on the variable.
TEST_F(WIPGaugeViewTest, Screenshots) {
    const QString folder = qEnvironmentVariable("BREVANT_BOARD_SCREENSHOTS");
    // Fusion draws the same way on every platform and follows the palette, so the light and dark
    // sheets really differ.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    const QList<std::pair<QString, QPalette>> palettes{{QStringLiteral("light"), fusion->standardPalette()},
                                                       {QStringLiteral("dark"), darkScreenshotPalette()}};
    for (const auto& [name, palette] : palettes) {
        QWidget sheet;
        sheet.setStyle(fusion);
        sheet.setPalette(palette);
        sheet.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(12, 12, 12, 12);
        QList<WIPGaugeView*> gauges;
        // The over-limit count must stay last, because the wait below watches the opacity of the
        // last gauge.
        for (int count : {0, 20, 30, 31}) {
            auto* gauge = new WIPGaugeView(count, *settings, &sheet);
            layout->addWidget(gauge);
            gauges.append(gauge);
        }
        sheet.show();
        QApplication::processEvents();
        // The over-limit gauge is pictured in the dim half of its pulse.
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(gauges.last()->fillOpacity() - 0.6) < 1e-6; }, 10000))
            << gauges.last()->fillOpacity();
        // Every gauge draws its bar: the pixel at its left end is not the window.
        const QImage image = sheet.grab().toImage();
        for (WIPGaugeView* gauge : gauges) {
            // The point is 12 in from the gauge's left edge at half height, mapped to the sheet
            // and scaled to the pixels of the grabbed image. With the sheet's margin of 12 it lies
            // at x = 24, which is pixel 48 at a device ratio of 2. The gauge at 0 has no fill, so
            // there the empty track itself must differ from the window colour.
            const QPoint p = gauge->mapTo(&sheet, QPoint(12, gauge->height() / 2)) * image.devicePixelRatio();
            EXPECT_NE(image.pixelColor(p), palette.color(QPalette::Window));
        }
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("wip-gauge-%1.png").arg(name))));
        }
    }
}
