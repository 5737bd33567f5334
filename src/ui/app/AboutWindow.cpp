#include "ui/app/AboutWindow.h"

#include "ui/app/PlaceholderPanel.h"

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
    // The About view's own content comes with the updates screens.
    layout->addWidget(new PlaceholderPanel(QStringLiteral("AboutView"), this));
    setFixedSize(500, 620);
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
