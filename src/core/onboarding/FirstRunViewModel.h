#pragma once

#include "core/onboarding/PermissionStatus.h"
#include "core/services/Loggable.h"
#include "core/sources/TaskSourceConfiguration.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// The state behind the first-run guide: the task sources the user picks,
// whether OmniFocus and Reminders can be used, which permission banners to
// show, and whether the guide is still finding that out.
//
// Always held in a shared pointer (create()): every permission answer and
// every delayed re-check keeps the model alive until it has run, so a step
// that arrives after the guide closed changes a live object nobody shows.
class FirstRunViewModel : public QObject,
                          public std::enable_shared_from_this<FirstRunViewModel>,
                          public Loggable<FirstRunViewModel> {
    Q_OBJECT
public:
    // Reads the stored configuration and starts the availability checks.
    static std::shared_ptr<FirstRunViewModel> create();
    ~FirstRunViewModel() override;

    TaskSourceConfiguration selectedSources() const { return m_selectedSources; }
    bool isOmniFocusAvailable() const { return m_isOmniFocusAvailable; }
    bool isRemindersAvailable() const { return m_isRemindersAvailable; }
    bool isLoading() const { return m_isLoading; }
    PermissionStatus omniFocusPermissionStatus() const { return m_omniFocusPermissionStatus; }
    PermissionStatus remindersPermissionStatus() const { return m_remindersPermissionStatus; }
    bool showOmniFocusPermissionBanner() const { return m_showOmniFocusPermissionBanner; }
    bool showRemindersPermissionBanner() const { return m_showRemindersPermissionBanner; }

    void requestRemindersPermission(std::function<void(bool)> completion = {});
    void openOmniFocusAppStore();
    void openRemindersSettings();
    bool openAutomationSettings();
    void recheckOmniFocusPermission();
    void toggleOmniFocus();
    void toggleReminders();
    void togglePlainText();
    // Stores the choice (Plain Text alone when nothing is chosen). Saving the
    // same choice again stores and announces nothing more.
    void saveConfiguration();

signals:
    // After any field changed.
    void changed();

private:
    FirstRunViewModel();
    void checkSourceAvailability();
    void checkOmniFocusAvailability();
    void checkRemindersAvailability(std::function<void()> done);

    TaskSourceConfiguration m_selectedSources;
    bool m_isOmniFocusAvailable = false;
    bool m_isRemindersAvailable = false;
    bool m_isLoading = true;
    PermissionStatus m_omniFocusPermissionStatus = PermissionStatus::notDetermined;
    PermissionStatus m_remindersPermissionStatus = PermissionStatus::notDetermined;
    bool m_showOmniFocusPermissionBanner = false;
    bool m_showRemindersPermissionBanner = false;
    std::optional<TaskSourceConfiguration> m_lastSaved;
};
