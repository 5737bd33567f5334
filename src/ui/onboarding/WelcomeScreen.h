#pragma once

#include <QWidget>

#include <functional>

class OnboardingScreenContainer;

// The first screen of the guide: a greeting, three feature rows, a summary
// sentence, "Continue" and "Skip Setup".
class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    WelcomeScreen(std::function<void()> continueAction, std::function<void()> skipAction, QWidget* parent = nullptr);
    OnboardingScreenContainer* container() const { return m_container; }

private:
    OnboardingScreenContainer* m_container;
};
