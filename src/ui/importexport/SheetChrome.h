#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

// Parts the import and export sheets share: the header row with its title
// and close button, captions in the secondary colour.
namespace sheetchrome {

// "Title .... (x)"; the button closes the dialog.
QHBoxLayout* headerRow(QDialog* dialog, const QString& title, QToolButton** closeButton = nullptr);
// A smaller caption in the palette's secondary text colour; plain text.
QLabel* caption(const QString& text, QWidget* parent, bool small = false);

}  // namespace sheetchrome
