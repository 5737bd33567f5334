#pragma once

#include <QString>

#include <functional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

// Parts the import and export sheets share: the header row with its title
// and close button, the keys that cancel or confirm, captions in the
// secondary colour.
namespace sheetchrome {

// "Title .... (x)"; the button closes the dialog.
QHBoxLayout* headerRow(QDialog* dialog, const QString& title, QToolButton** closeButton = nullptr);
// Ctrl+Esc cancels the sheet; Ctrl+Return and Ctrl+Enter run its main action.
void addKeys(QDialog* dialog, const std::function<void()>& mainAction);
// A smaller caption in the palette's secondary text colour; plain text.
QLabel* caption(const QString& text, QWidget* parent, bool small = false);

// Red message text or orange note text that stays legible on the palette.
QString messageStyle(const QWidget* widget);
QString noteStyle(const QWidget* widget);
// The sheet's main action, drawn in the highlight colour.
void makeProminent(QWidget* button);
// Segment buttons: the chosen one in the highlight colour.
QString segmentStyle();

}  // namespace sheetchrome
