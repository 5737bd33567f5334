#pragma once

class QWidget;

// Qt lists a window of type Qt::Popup nowhere among the application's
// children on the screen reader's tree: the popup's controls are heard as
// the keyboard lands on them, but a screen reader walking the tree from the
// application (its review mode, its "where am I", a test through AT-SPI)
// never finds them. A popup given here is listed among the application's
// windows, after Qt's own, while it is shown.
namespace AccessiblePopups {

// Lists `popup` (a window) while it is visible; forgotten when it goes.
// Main thread.
void include(QWidget* popup);

}  // namespace AccessiblePopups
