/*
 * Holds the source choices and permission states that the guide shows, and emits changed() when
 * they move. create() starts the availability checks on a later turn; answers from the permission
 * handler arrive through callbacks that hold a shared pointer to the model. Toggles edit the
 * choice in memory, and saveConfiguration() hands it to the factory. The model must be owned by a
 * shared pointer, because its callbacks are built with shared_from_this().
 */
#include "core/onboarding/FirstRunViewModel.h"

#include "core/onboarding/OnboardingPermissionHandler.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/Scheduler.h"

std::shared_ptr<FirstRunViewModel> FirstRunViewModel::create() {
    // The checks call shared_from_this(), which does not work inside a constructor because no
    // shared pointer owns the object yet. Hence they are scheduled here, after the object has its
    // owner.
    std::shared_ptr<FirstRunViewModel> model(new FirstRunViewModel);
    // The checks start on the next turn, holding the model until they end.
    Scheduler::shared().schedule(0, [model] { model->checkSourceAvailability(); });
    return model;
}

FirstRunViewModel::FirstRunViewModel() {
    m_selectedSources = TaskManagerFactory::getTaskSourceConfiguration();
    debug(QStringLiteral("Initializing with current configuration: OmniFocus=%1, Reminders=%2, PlainText=%3")
              .arg(logging::boolText(m_selectedSources.isOmniFocusEnabled), logging::boolText(m_selectedSources.isRemindersEnabled),
                   logging::boolText(m_selectedSources.isPlainTextEnabled)));
}

FirstRunViewModel::~FirstRunViewModel() = default;

void FirstRunViewModel::checkSourceAvailability() {
    checkOmniFocusAvailability();
    auto self = shared_from_this();
    // The OmniFocus part has finished by now, so the end of the Reminders check alone decides when
    // loading is over.
    checkRemindersAvailability([self] {
        self->m_isLoading = false;
        emit self->changed();
    });
}

void FirstRunViewModel::checkOmniFocusAvailability() {
    debug(QStringLiteral("Starting OmniFocus availability check"));
    m_isOmniFocusAvailable = true;
    debug(QStringLiteral("Always setting isOmniFocusAvailable to true"));
    // Installation affects just the status, not the availability flag. The permission itself is
    // not probed here; recheckOmniFocusPermission() does that.
    if (OnboardingPermissionHandler::isOmniFocusInstalled()) {
        m_omniFocusPermissionStatus = PermissionStatus::notDetermined;
        debug(QStringLiteral("OmniFocus installed - status: .notDetermined (will check on user action)"));
    } else {
        m_omniFocusPermissionStatus = PermissionStatus::notAvailable;
        debug(QStringLiteral("OmniFocus not installed - status: .notAvailable"));
    }
    emit changed();
}

void FirstRunViewModel::checkRemindersAvailability(std::function<void()> done) {
    auto self = shared_from_this();
    OnboardingPermissionHandler::readRemindersPermissionStatus([self, done](PermissionStatus status) {
        self->m_remindersPermissionStatus = status;
        self->m_isRemindersAvailable = true;
        // Listeners hear of the status first, then done() clears the loading flag and emits a
        // second time.
        emit self->changed();
        done();
    });
}

void FirstRunViewModel::requestRemindersPermission(std::function<void(bool)> completion) {
    auto self = shared_from_this();
    // Holding self keeps the model alive until the answer comes, even if the guide has been closed
    // meanwhile. A refusal shows the banner but leaves Reminders selected.
    OnboardingPermissionHandler::requestRemindersPermission([self, completion](bool granted) {
        self->m_remindersPermissionStatus = granted ? PermissionStatus::authorized : PermissionStatus::denied;
        self->m_showRemindersPermissionBanner = !granted;
        emit self->changed();
        // May be empty: toggleReminders() asks without passing a completion.
        if (completion) completion(granted);
    });
}

void FirstRunViewModel::openOmniFocusAppStore() { OnboardingPermissionHandler::openOmniFocusAppStore(); }

void FirstRunViewModel::openRemindersSettings() { OnboardingPermissionHandler::openRemindersSettings(); }

bool FirstRunViewModel::openAutomationSettings() { return OnboardingPermissionHandler::openAutomationSettings(); }

void FirstRunViewModel::recheckOmniFocusPermission() {
    auto self = shared_from_this();
    OnboardingPermissionHandler::checkOmniFocusPermissionStatus([self](PermissionStatus status) {
        // A status delivered at once (not installed) still lands on a later turn.
        Scheduler::shared().schedule(0, [self, status] {
            self->m_omniFocusPermissionStatus = status;
            debug(QStringLiteral("Rechecked OmniFocus permission: ") + permissionStatusLogText(status));
            // Authorization hides the banner whether or not the source is selected. Any other
            // status shows it for a selected source and leaves it as it was for an unselected one.
            if (status == PermissionStatus::authorized) {
                self->m_showOmniFocusPermissionBanner = false;
            } else if (self->m_selectedSources.isOmniFocusEnabled) {
                self->m_showOmniFocusPermissionBanner = true;
            }
            emit self->changed();
        });
    });
}

void FirstRunViewModel::toggleOmniFocus() {
    const bool wasEnabled = m_selectedSources.isOmniFocusEnabled;
    m_selectedSources.isOmniFocusEnabled = !wasEnabled;
    if (wasEnabled) {
        info(QStringLiteral("🔴 OmniFocus toggled OFF - hiding permission banner"));
        m_showOmniFocusPermissionBanner = false;
    } else {
        info(QStringLiteral("🔵 OmniFocus toggled ON"));
        // Uses the last known status and does not probe again, so notDetermined and notAvailable
        // raise the banner just as a denial does.
        if (m_omniFocusPermissionStatus != PermissionStatus::authorized) {
            m_showOmniFocusPermissionBanner = true;
            info(QStringLiteral("🔵 Showing permission banner (status: ") +
                 permissionStatusLogText(m_omniFocusPermissionStatus) + QLatin1Char(')'));
        }
    }
    emit changed();
}

void FirstRunViewModel::toggleReminders() {
    if (!m_isRemindersAvailable) return;
    const bool wasEnabled = m_selectedSources.isRemindersEnabled;
    m_selectedSources.isRemindersEnabled = !wasEnabled;
    if (wasEnabled) {
        m_showRemindersPermissionBanner = false;
    }
    // The new selection is announced before permission is requested, so the switch does not wait
    // for the answer.
    emit changed();
    if (!wasEnabled && m_remindersPermissionStatus != PermissionStatus::authorized) requestRemindersPermission();
}

void FirstRunViewModel::togglePlainText() {
    // Plain text can be switched only while another source is on. If it is the sole source, the
    // press is ignored, so it cannot be turned off and leave none selected.
    if (!m_selectedSources.isOmniFocusEnabled && !m_selectedSources.isRemindersEnabled) return;
    m_selectedSources.isPlainTextEnabled = !m_selectedSources.isPlainTextEnabled;
    emit changed();
}

void FirstRunViewModel::saveConfiguration() {
    // A reference, so the fallback below changes the model's own choice and the view shows it.
    // With all three off, plain text is turned on, and at least one source is saved.
    TaskSourceConfiguration& chosen = m_selectedSources;
    if (!chosen.isOmniFocusEnabled && !chosen.isRemindersEnabled && !chosen.isPlainTextEnabled) {
        chosen.isPlainTextEnabled = true;
        emit changed();
    }
    // The guide saves on leaving the sources screen and again when it ends;
    // the second, unchanged save would only start another reload.
    if (m_lastSaved == chosen) return;
    // The factory stores the flags and announces "TaskSourceConfigurationChanged" itself.
    TaskManagerFactory::setTaskSourceConfiguration(chosen);
    m_lastSaved = chosen;
}
