#pragma once

// Running an element's actions as a screen reader does: only the actions it
// offers, by name, through its action interface.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

// The names of the actions `iface` offers (none without an action interface).
inline QStringList offeredActions(QAccessibleInterface* iface) {
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    return actions ? actions->actionNames() : QStringList();
}

inline QStringList offeredActions(QObject* object) {
    return offeredActions(QAccessible::queryAccessibleInterface(object));
}

// Runs the action `name` of `iface`; fails, running nothing, when it is not
// offered. Use with ASSERT_TRUE.
inline ::testing::AssertionResult runOfferedAction(QAccessibleInterface* iface, const QString& name) {
    if (!iface) return ::testing::AssertionFailure() << "no accessible element";
    const QStringList offered = offeredActions(iface);
    if (!offered.contains(name))
        return ::testing::AssertionFailure() << "\"" << name.toStdString() << "\" is not offered by \""
                                             << iface->text(QAccessible::Name).toStdString() << "\", which offers \""
                                             << offered.join(QStringLiteral("\", \"")).toStdString() << "\"";
    iface->actionInterface()->doAction(name);
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult runOfferedAction(QObject* object, const QString& name) {
    return runOfferedAction(QAccessible::queryAccessibleInterface(object), name);
}
