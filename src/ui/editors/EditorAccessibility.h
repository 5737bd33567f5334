#pragma once

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Screen-reader details the editors need beyond a widget's name and
// description: a role, a value text, and named actions ("Move Up", "Move to
// Save") that assistive technology can run. Buttons keep their press action.
// A push button of its own class, so the accessible element with named
// actions is ours rather than Qt's built-in one for QPushButton.
class EditorButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

// A label of its own class for the same reason; without a role it reads as
// any label does.
class EditorLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

namespace EditorAccessibility {

// Call before anything asks for the widget's accessible element.
void install(QWidget* widget, QAccessible::Role role);
void addAction(QWidget* widget, const QString& name, std::function<void()> action);
QStringList actionNames(const QWidget* widget);
// Runs the named action; false when the widget has none of that name.
bool trigger(QWidget* widget, const QString& name);
void setValue(QWidget* widget, const QString& value);
QString value(const QWidget* widget);

}  // namespace EditorAccessibility
