#pragma once

// Qt 6.4's accessible scroll area answers a request for a child by an index
// without checking it. Its children (the viewport, the visible scroll bars'
// containers, a visible corner widget) change as scroll bars come and go,
// so a screen reader that asks for the child it counted a moment before can
// read past the end of the list and crash the application. This installs an
// interface for scroll areas that has the same children and answers no child
// for an index outside them. Safe to call more than once.
void useCheckedScrollAreaAccessible();
