#pragma once

#include <QAbstractButton>

// Qt's own accessible button carries out a screen reader's toggle action on a
// checkable button by flipping its check mark without a click, which the
// buttons whose owners act on `clicked` never hear: the choice would show but
// not take. A button given this interface clicks as a pointer would on its
// press and toggle actions (a checkable one keeps the check box role and
// state), so every path to a choice runs the owner's one handler.
// Every checkable button of the app's screens uses it, or an interface of
// its own that clicks likewise.

// For every button of the class named; call from the class's constructor.
void useClickingAccessible(const char* className);
// For this one button; call before anything asks for its accessible
// element (setting its text or accessible name does), which makes Qt build
// and keep its own.
void useClickingAccessible(QAbstractButton* button);
