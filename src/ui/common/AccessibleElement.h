#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// What a screen reader meets for a widget of ours that stands for one element:
// its role, its value text (Qt widgets have a name and a description but no
// value) and whether its children are folded into it, as for a chart or a
// card whose labels are read as one. The name stays the widget's
// accessibleName. Qt's at-spi bridge publishes no value text for these roles,
// so the description is the value followed by the widget's
// accessibleDescription (the hint): label, value, hint, as a screen reader
// reads them.
namespace AccessibleElement {

// Marks `widget` as one element of `role`; `combined` hides its children.
// Call before anything asks for the widget's accessible element (setting its
// accessible name does), which makes Qt build and keep its own.
void install(QWidget* widget, QAccessible::Role role, bool combined);
// Sets the element's value and tells the screen reader it changed.
void setValue(QWidget* widget, const QString& value);
QString value(const QWidget* widget);
// The element's description: the value, then the hint.
QString spokenDescription(const QString& value, const QString& hint);

}  // namespace AccessibleElement
