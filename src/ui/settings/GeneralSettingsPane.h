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
    static inline const QString retrievalDaysKey = QStringLiteral("retrievalDays");
    static inline const QString workAgeWarningDaysKey = QStringLiteral("workAgeWarningDays");
    static inline const QString useColumnHeaderColorAsBackgroundKey =
        QStringLiteral("useColumnHeaderColorAsBackground");
    static inline const QString showFlaggedEffectsKey = QStringLiteral("showFlaggedEffects");
    static inline const QString excludeDoneTasksFromFilterKey = QStringLiteral("excludeDoneTasksFromFilter");
    static inline const QString checkUpdatesOnStartupKey = QStringLiteral("brevant_check_updates_on_startup");
    static inline const QString firstRunCompletedKey = QStringLiteral("brevant_first_run_completed");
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
