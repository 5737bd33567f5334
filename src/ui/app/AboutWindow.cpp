/*
 * Wraps the About view in a fixed-size window that deletes itself on closing; the shortcut's
 * action and a plain Escape both end in close(), and open() makes, centres and activates a new
 * window.
 */
#include "ui/app/AboutWindow.h"

#include "platform/ShortcutTable.h"
#include "ui/updates/AboutView.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About Brevant"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new AboutView(this);
    layout->addWidget(view);
    // The view's own 500 × 700, so nothing of it is cut off.
    setFixedSize(view->size());
    auto* close = new QAction(QStringLiteral("Close About Brevant"), this);
    close->setObjectName(QStringLiteral("closeAbout"));
    close->setShortcut(ShortcutTable::fromMacKeys(QStringLiteral("Command-W")));
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // Escape with a modifier held is left to QWidget, like the other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The window has no parent and frees itself, so the returned pointer is good only until it closes.
AboutWindow* AboutWindow::open() {
    auto* window = new AboutWindow;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks, so the window is centred in the space
        // that is free.
        const QRect area = screen->availableGeometry();
        window->move(area.center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
