#pragma once

// Where a screen reader finds an element: walking down from the application
// through each element's children, as it reviews a screen.

#include <QAccessible>
#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

// Whether a screen reader walking down from the application finds `object`:
// from its element up, each is among its parent's children, up to the
// application's. Use with EXPECT_TRUE.
inline ::testing::AssertionResult onTheAccessibleTree(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        return ::testing::AssertionFailure() << "no accessible element";
    for (int depth = 0; depth < 60 && iface; ++depth) {
        if (iface->object() == QCoreApplication::instance())
            return ::testing::AssertionSuccess();
        QAccessibleInterface* parent = iface->parent();
        if (!parent)
            return ::testing::AssertionFailure() << "\"" << iface->text(QAccessible::Name).toStdString()
                                                 << "\" has no parent element";
        const int index = parent->indexOfChild(iface);
        if (index < 0 || parent->child(index) != iface)
            return ::testing::AssertionFailure() << "\"" << iface->text(QAccessible::Name).toStdString()
                                                 << "\" is not among the children of \""
                                                 << parent->text(QAccessible::Name).toStdString() << "\"";
        iface = parent;
    }
    return ::testing::AssertionFailure() << "no way up to the application";
}
