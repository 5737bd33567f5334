#pragma once

#include <QWidget>

// The settings window. Its panes come with the settings screens; until then
// it holds their place.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
};
