#pragma once

#include <QScrollArea>

class DayStepperCard;
class PressActionButton;
class ToggleCard;

// The "General" settings pane: eight sections of preferences bound straight
// to the user defaults (completed data, filtering, visual clues, appearance,
// audio feedback, keyboard shortcuts, updates, onboarding). It keeps no state
// of its own; showing it writes nothing.
class GeneralSettingsPane : public QScrollArea {
    Q_OBJECT
public:
    static constexpr qint64 minimumDays = 1;
    static constexpr qint64 maximumDays = 14;

    explicit GeneralSettingsPane(QWidget* parent = nullptr);

    DayStepperCard* stepper(const QString& key) const;
    ToggleCard* toggleCard(const QString& key) const;
    PressActionButton* checkNowButton() const { return m_checkNow; }
    PressActionButton* resetGuideButton() const { return m_resetGuide; }

private:
    // The pane's sections, top to bottom, built once by the constructor.
    QWidget* completedDataSection(QWidget* page);
    QWidget* filteringSection(QWidget* page);
    QWidget* visualCluesSection(QWidget* page);
    QWidget* appearanceSection(QWidget* page);
    QWidget* audioFeedbackSection(QWidget* page);
    QWidget* keyboardShortcutsSection(QWidget* page);
    QWidget* updatesSection(QWidget* page);
    QWidget* onboardingSection(QWidget* page);
    void checkForUpdatesNow();
    void resetOnboardingGuide();

    PressActionButton* m_checkNow = nullptr;
    PressActionButton* m_resetGuide = nullptr;
};
