#include "ui/app/AboutWindow.h"

#include "ui/updates/AboutView.h"

#include <QGuiApplication>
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
}

AboutWindow* AboutWindow::open() {
    auto* window = new AboutWindow;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
