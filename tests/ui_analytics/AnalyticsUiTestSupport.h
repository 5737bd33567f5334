#pragma once

#include "analytics/AnalyticsTestSupport.h"

#include "core/analytics/AnalyticsCalendar.h"
#include "core/analytics/ThroughputAnalyzer.h"
#include "platform/Announcer.h"
#include "support/FakeClock.h"
#include "support/QtPrinters.h"
#include "ui/analytics/PeriodChart.h"
#include "ui/common/ChartPlotView.h"

#include <QAccessible>
#include <QChart>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// A calendar pinned to en_US in UTC, at a fixed "now": Wednesday 12 March
// 2025, 14:37.
class AnalyticsUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Announcer::shared().clearRecent();
        Announcer::shared().setDelivery([](const QString&, Announcer::Priority) {});
    }
    void TearDown() override { Announcer::shared().resetDelivery(); }

    AnalyticsCalendar calendar() const { return AnalyticsCalendar::forLocale(QLocale("en_US"), QTimeZone("UTC"), &clock); }
    static QStringList spoken() { return Announcer::shared().recentTexts(); }
    static void showAndWait(QWidget* widget, QSize size = {900, 1100}) {
        widget->resize(size);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    }
    static QAccessibleInterface* accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

    FakeClock clock{utcAt("2025-03-12T14:37:00Z")};
};

// Tasks completed on several of the last days, from all three sources.
inline QList<WorkItemPtr> seededTasks() {
    return {
        makeTask(Model::omniFocus, "of1", utcAt("2025-03-12T09:15:00Z")),
        makeTask(Model::omniFocus, "of2", utcAt("2025-03-11T16:00:00Z")),
        makeTask(Model::omniFocus, "of3", utcAt("2025-03-11T10:30:00Z")),
        makeTask(Model::reminder, "r1", utcAt("2025-03-12T08:00:00Z")),
        makeTask(Model::reminder, "r2", utcAt("2025-03-07T13:00:00Z")),
        makeTask(Model::reminder, "r3", utcAt("2025-02-28T11:00:00Z")),
        makeTask(Model::plainText, "p1", utcAt("2025-03-10T12:00:00Z")),
        makeTask(Model::plainText, "p2", utcAt("2025-03-05T17:45:00Z")),
        makeTask(Model::plainText, "p3", utcAt("2025-02-14T09:00:00Z")),
        makeTask(Model::plainText, "p4", utcAt("2025-03-12T14:00:00Z")),
    };
}

// The colour of a picture's first fully opaque pixel: a tinted symbol's ink.
inline QRgb inkOf(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() == 255) return image.pixelColor(x, y).rgb();
    return 0;
}

// A part of a chart card by its object name: a widget of the card, or a
// series or bar set of its plot.
template <class T>
T* chartPart(const PeriodChart& chart, const char* name) {
    if (T* found = chart.findChild<T*>(QLatin1String(name))) return found;
    return chart.plotView()->chart()->findChild<T*>(QLatin1String(name));
}
