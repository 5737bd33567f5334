#include "ui_x11/X11WindowTest.h"

#include "core/board/FilterManager.h"
#include "core/model/Tag.h"
#include "ui/filters/FilterSideBar.h"
#include "ui/filters/FilterToggleRow.h"
#include "ui/filters/PriorityFilterView.h"
#include "ui/filters/SourceFilterView.h"
#include "ui/filters/TagFilterView.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

using FilterRowKeyRepeat = X11WindowTest;

// Holding Space or Return on a filter row toggles it once per physical
// press, though the X server repeats the key as release-and-press pairs the
// toolkit does not always mark as repeats; a second press toggles it back.
TEST_F(FilterRowKeyRepeat, HoldingSpaceOrReturnOnAFilterRowTogglesOncePerPress) {
    openMainWindow({taggedTask(QStringLiteral("report"), QStringLiteral("Work")), sourceTask(QStringLiteral("plants"))});
    focusWindow(*window);
    auto* bar = window->findChild<FilterSideBar*>();
    ASSERT_TRUE(bar);
    QSignalSpy appeared(bar, &FilterSideBar::appeared);
    pressKey(QStringLiteral("ctrl+shift+f"));
    ASSERT_TRUE(appeared.size() == 1 || appeared.wait(5000));
    ASSERT_TRUE(bar->tagSection()->searchField()->hasFocus());

    FilterManager& filters = board().filterManager();
    struct Case {
        const char* name;
        FilterToggleRow* row;
        QString key;
        std::function<bool()> selected;
        QString title;
    };
    const QList<Case> cases{
        {"Space on Plain Text", bar->sourceSection()->row(QStringLiteral("plaintext")), QStringLiteral("space"),
         [&] { return filters.selectedSourceIDs().contains(QStringLiteral("plaintext")); }, QStringLiteral("Plain Text")},
        {"Return on Unsorted", bar->prioritySection()->row(EisenhowerPriority::unsorted), QStringLiteral("Return"),
         [&] { return filters.selectedPriorities().contains(EisenhowerPriority::unsorted); }, QStringLiteral("Unsorted")},
        {"Space on a tag", bar->tagSection()->row(QStringLiteral("tag-work")), QStringLiteral("space"),
         [&] { return filters.selectedTagIDs().contains(QStringLiteral("tag-work")); }, QStringLiteral("Work")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.row);
        c.row->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.row->hasFocus(); }, 2000));
        QSignalSpy toggles(c.row, &FilterToggleRow::toggleRequested);
        Announcer::shared().clearRecent();
        int flips = 0;
        bool last = c.selected();
        const auto sample = [&] {
            if (c.selected() != last) ++flips;
            last = c.selected();
        };

        // Long past the server's repeat delay (660 ms): it repeats every 40 ms.
        holdKey(c.key, 1500, sample);
        EXPECT_EQ(toggles.size(), 1);
        EXPECT_EQ(flips, 1);
        EXPECT_TRUE(c.selected());
        EXPECT_EQ(spoken().filter(QStringLiteral(" filter for ")),
                  QStringList{QStringLiteral("Added filter for ") + c.title});

        // The next press is a new one: it takes the filter off again.
        pressKey(c.key);
        EXPECT_EQ(toggles.size(), 2);
        EXPECT_FALSE(c.selected());
        EXPECT_EQ(spoken().filter(QStringLiteral(" filter for ")).size(), 2);
    }
}

}  // namespace
