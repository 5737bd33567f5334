#include "ui/app/SettingsWindow.h"

#include "ui/app/PlaceholderPanel.h"

#include <QVBoxLayout>

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PlaceholderPanel(QStringLiteral("AppSettingsView"), this));
    resize(700, 500);
}
