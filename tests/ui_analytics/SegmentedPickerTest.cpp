// The segmented picker as a screen reader meets it.

#include "support/AccessibleActions.h"
#include "ui/common/SegmentedPicker.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(SegmentedPickerTest, TheScreenReaderFindsEverySegmentByNameAndWhichOneIsChosen) {
    const QStringList titles = {QStringLiteral("Per Hour"), QStringLiteral("Per Day"), QStringLiteral("Per Week")};
    SegmentedPicker picker(titles, 1);
    picker.setAccessibleName(QStringLiteral("Time period"));
    picker.show();
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&picker);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::PageTabList);
    ASSERT_EQ(row->childCount(), titles.size());
    auto checkedNames = [&] {
        QStringList names;
        for (int i = 0; i < row->childCount(); ++i)
            if (row->child(i)->state().checked)
                names << row->child(i)->text(QAccessible::Name);
        return names;
    };
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ(row->child(i)->text(QAccessible::Name), titles[i]);
    EXPECT_EQ(checkedNames(), QStringList{QStringLiteral("Per Day")});

    // Choosing from the keyboard moves the check; a segment's one action,
    // a check box's toggle, chooses it as a click does: the picker's owner
    // hears of it, and toggling the chosen one changes nothing.
    picker.setCurrentIndex(2);
    EXPECT_EQ(checkedNames(), QStringList{QStringLiteral("Per Week")});
    QSignalSpy changed(&picker, &SegmentedPicker::currentIndexChanged);
    QAccessibleInterface* first = row->child(0);
    EXPECT_EQ(first->role(), QAccessible::CheckBox);
    EXPECT_EQ(offeredActions(first), QStringList{QAccessibleActionInterface::toggleAction()});
    ASSERT_TRUE(runOfferedAction(first, QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(picker.currentIndex(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toInt(), 0);
    EXPECT_EQ(checkedNames(), QStringList{QStringLiteral("Per Hour")});
    ASSERT_TRUE(runOfferedAction(first, QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(checkedNames(), QStringList{QStringLiteral("Per Hour")});
}
