/*
 * Wraps a settings view in a top-level window that can be closed from the keyboard. The
 * constructor picks the view by whether a board was passed and adds the close action, while
 * keyPressEvent() takes the Escape left over by the controls; both end in close().
 */
#include "ui/app/SettingsWindow.h"

#include "ui/common/AccessibleElement.h"
#include "ui/settings/AppSettingsView.h"
#include "platform/ShortcutTable.h"
#include "ui/settings/SettingsView.h"

#include <QAction>
#include <QKeyEvent>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(BoardState* mainBoard, QWidget* parent) : QWidget(parent, Qt::Window) {
    // A plain widget would reach the screen reader as a filler; this is a
    // window, named by its title.
    AccessibleElement::install(this, QAccessible::Window, false);
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (mainBoard) layout->addWidget(new AppSettingsView(*mainBoard, this));
    else layout->addWidget(new SettingsView(nullptr, this));
    resize(960, 820);
    auto* close = new QAction(QStringLiteral("Close Settings"), this);
    close->setObjectName(QStringLiteral("closeSettings"));
    close->setShortcut(ShortcutTable::fromMacKeys(QStringLiteral("Command-W")));
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The shortcut works only once the action belongs to a widget; its context then limits it to
    // this window being active.
    addAction(close);
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape with Shift or another modifier is left to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
