#pragma once

#include "quickentry/QuickEntryTestSupport.h"

#include <QApplication>
#include <QWidget>

// The quick-entry sources plus a fake clock, for the widgets.
class QuickEntryUiTest : public QuickEntryTest {
protected:
    void SetUp() override {
        QuickEntryTest::SetUp();
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2025, 3, 12), QTime(10, 30), Qt::LocalTime));
        m_clock->install();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
        settle();
        m_clock.reset();
        QuickEntryTest::TearDown();
    }
    // Shows a window and makes it the active one, so keys reach it.
    static bool activate(QWidget* window) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        return QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
    }

    std::unique_ptr<FakeClock> m_clock;
};
