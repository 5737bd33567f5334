/*
 * Replaces the shared announcer's delivery with a recorder, opens the matrix's priority filter by
 * a real click, and checks which widget held the focus as the opening words were delivered.
 */
#include "ui_x11/X11WindowTest.h"

#include "ui/matrix/PrioritizeHeaderView.h"

#include <QPushButton>

namespace {

using MatrixFilterPopover = X11WindowTest;

// Opening the matrix's priority filter is spoken once, after the focus is in
// the popover: said before, the screen reader's words for the focus that
// lands there would cut it short.
TEST_F(MatrixFilterPopover, OpeningIsSpokenWhereTheFocusLands) {
    openMainWindow({sourceTask(QStringLiteral("report")), sourceTask(QStringLiteral("plants"))});
    focusWindow(*window);
    pressKey(QStringLiteral("alt+2"));
    PrioritizeHeaderView* header = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (header = window->findChild<PrioritizeHeaderView*>()) && header->isVisible(); }, 5000));

    struct Delivered {
        QString text;
        QWidget* focus;
    };
    QList<Delivered> delivered;
    // The focus is read inside the delivery call; read after the wait, it would show only where
    // the focus ended up.
    Announcer::shared().setDelivery([&](const QString& text, Announcer::Priority) {
        delivered.append({text, QApplication::focusWidget()});
    });
    // The callback refers to this test's local list, so the guard resets delivery before that list
    // goes, even when a failed ASSERT returns early.
    const auto restore = qScopeGuard([] { Announcer::shared().resetDelivery(); });

    clickAt(*header->filterButton(), header->filterButton()->rect().center());
    const QString opened = QStringLiteral("Priority filter opened. 0 of 5 filters selected.");
    const auto spoken = [&] {
        QList<Delivered> found;
        for (const Delivered& d : delivered)
            if (d.text == opened) found.append(d);
        return found;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spoken().isEmpty(); }, 3000));
    // The wait above ends at the first match; this extra time lets a repeat arrive before the
    // count.
    runFor(300);
    ASSERT_EQ(spoken().size(), 1);
    EXPECT_TRUE(header->popover()->isVisible());
    EXPECT_TRUE(header->popover()->isAncestorOf(spoken().first().focus))
        << (spoken().first().focus ? spoken().first().focus->objectName().toStdString() : "no focus");
}

}  // namespace
