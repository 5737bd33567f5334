#include "ui/app/SettingsWindow.h"

#include "ui/analytics/AccessibleElement.h"
#include "ui/settings/AppSettingsView.h"
#include "ui/settings/SettingsView.h"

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
}
