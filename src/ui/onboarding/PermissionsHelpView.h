#pragma once

#include <QWidget>

#include <functional>

class ClickableText;
class QPushButton;

// How to let Brevant drive OmniFocus through the script runner: the steps,
// two clickable shortcuts (the Task Managers settings and the runner's
// folder) and Close. A fixed 500 × 400 panel; the steps scroll inside it.
class PermissionsHelpView : public QWidget {
    Q_OBJECT
public:
    // `close` runs on Close; `openSettings` opens the settings window.
    PermissionsHelpView(std::function<void()> close, std::function<void()> openSettings, QWidget* parent = nullptr);

    static constexpr int panelWidth = 500;
    static constexpr int panelHeight = 400;

    QPushButton* closeButton() const { return m_close; }
    ClickableText* settingsStep() const { return m_settingsStep; }
    ClickableText* automationStep() const { return m_automationStep; }
    ClickableText* closingNote() const { return m_closingNote; }

    // Writes "taskmanager" under "pendingSettingsTab", then opens the settings.
    void openTaskManagerSettings();
    void openAutomationSettings();

private:
    std::function<void()> m_closeAction;
    std::function<void()> m_openSettings;
    QPushButton* m_close;
    ClickableText* m_settingsStep;
    ClickableText* m_automationStep;
    ClickableText* m_closingNote;
};
