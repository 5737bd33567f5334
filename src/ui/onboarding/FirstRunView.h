#pragma once

#include "core/onboarding/FirstRunFlow.h"

#include <QDialog>

#include <functional>

class CustomizationScreen;
class TaskSourceScreen;
class WelcomeScreen;

// The first-run guide: a window-modal sheet over the main window that walks
// through welcome, task sources and customisation, then closes itself.
// Escape does nothing on the first two screens (they have no exit command)
// and finishes the guide on the last, like "Let's Go!".
class FirstRunView : public QDialog {
    Q_OBJECT
public:
    // `openSettings` shows the settings window; `fetch` is the first load
    // after the guide (the shared repository's when empty).
    FirstRunView(std::function<void()> openSettings, FirstRunFlow::Fetch fetch = {}, QWidget* parent = nullptr);
    ~FirstRunView() override;

    FirstRunFlow& flow() { return m_flow; }
    WelcomeScreen* welcomeScreen() const { return m_welcome; }
    TaskSourceScreen* taskSourceScreen() const { return m_taskSources; }
    CustomizationScreen* customizationScreen() const { return m_customization; }
    QWidget* currentScreenWidget() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showScreen(int screen);

    FirstRunFlow m_flow;
    QWidget* m_stack;
    QWidget* m_current = nullptr;
    WelcomeScreen* m_welcome;
    TaskSourceScreen* m_taskSources;
    CustomizationScreen* m_customization;
};
