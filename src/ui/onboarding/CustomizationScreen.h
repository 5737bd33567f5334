#pragma once

#include <QWidget>

#include <functional>

class OnboardingScreenContainer;
class QAbstractButton;

// The last screen of the guide: the board is ready; three optional detours
// (the column and swim-lane settings, the help guide on the web site) and
// "Let's Go!", which Escape also presses. None of the detours ends the guide.
class CustomizationScreen : public QWidget {
    Q_OBJECT
public:
    CustomizationScreen(std::function<void()> continueAction, std::function<void()> openSettings,
                        QWidget* parent = nullptr);

    OnboardingScreenContainer* container() const { return m_container; }
    QAbstractButton* columnsOption() const { return m_columns; }
    QAbstractButton* swimlanesOption() const { return m_swimlanes; }
    QAbstractButton* helpOption() const { return m_help; }

    void openColumnSettings();
    void openSwimlaneSettings();
    void openHelpGuide();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_continue;
    std::function<void()> m_openSettings;
    OnboardingScreenContainer* m_container;
    QAbstractButton* m_columns;
    QAbstractButton* m_swimlanes;
    QAbstractButton* m_help;
};
