#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CardButton;
class FirstRunViewModel;
class OnboardingScreenContainer;
#include "ui/onboarding/PermissionBanner.h"
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The second screen of the guide, "Where are your tasks?": three source
// cards bound to the first-run view model, and a permission banner for
// OmniFocus or Reminders while their access is not settled. The banners'
// actions ask for access, open the place that governs it, or open the
// OmniFocus product page; the delayed re-checks they start hold the view
// model, so they run safely after the guide has closed.
class TaskSourceScreen : public QWidget {
    Q_OBJECT
public:
    TaskSourceScreen(std::shared_ptr<FirstRunViewModel> viewModel, std::function<void()> continueAction,
                     std::function<void()> skipAction, QWidget* parent = nullptr);
    ~TaskSourceScreen() override;

    static constexpr qint64 firstRecheckDelayMs = 500;
    static constexpr qint64 followUpCheckDelayMs = 1000;
    static constexpr qint64 settingsRecheckDelayMs = 3000;

    OnboardingScreenContainer* container() const { return m_container; }
    CardButton* plainTextCard() const { return m_plainText; }
    CardButton* omniFocusCard() const { return m_omniFocus; }
    CardButton* remindersCard() const { return m_reminders; }
    PermissionBanner* omniFocusBanner() const { return m_omniFocusBanner; }
    PermissionBanner* remindersBanner() const { return m_remindersBanner; }
    QWidget* progressIndicator() const { return m_progress; }

    void handleOmniFocusPermissionAction();
    void handleRemindersPermissionAction();

private:
    struct CardParts;
    CardButton* makeCard(const QString& symbol, const QString& title, const QString& description, bool isDefault,
                         bool isPremium, std::function<void()> action);
    void sync();
    void syncCard(CardButton* card, bool selected, bool disabled);
    void showNoRunnerMessage();

    std::shared_ptr<FirstRunViewModel> m_viewModel;
    OnboardingScreenContainer* m_container = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_sources = nullptr;
    QVBoxLayout* m_bannerColumn = nullptr;
    CardButton* m_plainText = nullptr;
    CardButton* m_omniFocus = nullptr;
    CardButton* m_reminders = nullptr;
    QPointer<PermissionBanner> m_omniFocusBanner;
    QPointer<PermissionBanner> m_remindersBanner;
};
