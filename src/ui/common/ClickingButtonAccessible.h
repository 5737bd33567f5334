#pragma once

#include <QAbstractButton>

// Qt's own accessible button carries out a screen reader's toggle action on a
// checkable button by flipping its check mark without a click, which the
// buttons whose owners act on `clicked` never hear. A button class named here
// gets an accessible interface whose press and toggle actions click it as a
// pointer would (a checkable one keeps the check box role and state).
// Call from the class's constructor; once per class name is enough.
void useClickingAccessible(const char* className);
