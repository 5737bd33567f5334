#pragma once

#include <QLatin1String>
#include <QStringList>

// The names of the notifications that carry commands and board events on
// NotificationCenter::defaultCenter(). A post under the same plain text is the
// same notification, so a name may be written either way. The constants are
// compile-time texts (usable from any static initialiser) that convert to
// QString where one is expected.
class NotificationNames {
public:
    // Commands and board events.
    static constexpr QLatin1String refreshTasksRequested{"RefreshTasksRequested"};
    static constexpr QLatin1String zoomInRequested{"ZoomInRequested"};
    static constexpr QLatin1String zoomOutRequested{"ZoomOutRequested"};
    static constexpr QLatin1String resetZoomRequested{"ResetZoomRequested"};
    static constexpr QLatin1String columnsUpdated{"ColumnsUpdated"};
    static constexpr QLatin1String swimlanesUpdated{"SwimlanesUpdated"};
    static constexpr QLatin1String boardStateChanged{"BoardStateChanged"};
    static constexpr QLatin1String toggleTaskBlockedRequested{"ToggleTaskBlockedRequested"};
    static constexpr QLatin1String tagFilterUpdated{"TagFilterUpdated"};
    static constexpr QLatin1String toggleTagSidebarRequested{"ToggleTagSidebarRequested"};
    static constexpr QLatin1String clearTagFiltersRequested{"ClearTagFiltersRequested"};
    static constexpr QLatin1String toggleFlaggedFilterRequested{"ToggleFlaggedFilterRequested"};
    static constexpr QLatin1String taskFocusChanged{"TaskFocusChanged"};
    static constexpr QLatin1String taskBlockingStatusChanged{"TaskBlockingStatusChanged"};
    static constexpr QLatin1String toggleTaskFocusModeRequested{"ToggleTaskFocusModeRequested"};
    static constexpr QLatin1String toggleSwimLaneExpansionRequested{"ToggleSwimLaneExpansionRequested"};
    static constexpr QLatin1String moveTaskUpRequested{"MoveTaskUpRequested"};
    static constexpr QLatin1String moveTaskDownRequested{"MoveTaskDownRequested"};
    static constexpr QLatin1String moveTaskToNextColumnRequested{"MoveTaskToNextColumnRequested"};
    static constexpr QLatin1String moveTaskToPreviousColumnRequested{"MoveTaskToPreviousColumnRequested"};
    static constexpr QLatin1String moveTaskToNextSwimLaneRequested{"MoveTaskToNextSwimLaneRequested"};
    static constexpr QLatin1String moveTaskToPreviousSwimLaneRequested{"MoveTaskToPreviousSwimLaneRequested"};
    static constexpr QLatin1String taskDirectMoveRequested{"TaskDirectMoveRequested"};
    static constexpr QLatin1String toggleTaskFlagRequested{"ToggleTaskFlagRequested"};
    static constexpr QLatin1String taskCompletionAnimation{"TaskCompletionAnimation"};
    static constexpr QLatin1String eisenhowerPriorityUpdated{"EisenhowerPriorityUpdated"};
    static constexpr QLatin1String priorityAssignmentFailed{"PriorityAssignmentFailed"};
    static constexpr QLatin1String switchToVisualizeView{"SwitchToVisualizeView"};
    static constexpr QLatin1String switchToPrioritizeView{"SwitchToPrioritizeView"};
    static constexpr QLatin1String switchToAnalyzeView{"SwitchToAnalyzeView"};
    static constexpr QLatin1String switchToOptimizeView{"SwitchToOptimizeView"};
    static constexpr QLatin1String showQuickTaskEntry{"ShowQuickTaskEntry"};
    static constexpr QLatin1String cmdShiftEnterToCompleteRequested{"CmdShiftEnterToCompleteRequested"};
    static constexpr QLatin1String taskMoved{"TaskMoved"};
    static constexpr QLatin1String wipThresholdChanged{"WIPThresholdChanged"};
    static constexpr QLatin1String taskAddedToBoardState{"TaskAddedToBoardState"};
    static constexpr QLatin1String boardSearchToggled{"BoardSearchToggled"};
    static constexpr QLatin1String checkForUpdatesRequested{"CheckForUpdatesRequested"};

    // Names the app also posts or observes under their plain text, and the
    // one of the lanes' WIP counts.
    static constexpr QLatin1String taskLoadingComplete{"TaskLoadingComplete"};
    static constexpr QLatin1String taskLoadingError{"TaskLoadingError"};
    static constexpr QLatin1String taskSourceConfigurationChanged{"TaskSourceConfigurationChanged"};
    static constexpr QLatin1String taskSourceAvailabilityChanged{"TaskSourceAvailabilityChanged"};
    static constexpr QLatin1String startTaskNameEditing{"StartTaskNameEditing"};
    static constexpr QLatin1String commitTaskNameEditing{"CommitTaskNameEditing"};
    static constexpr QLatin1String showToastNotification{"ShowToastNotification"};
    static constexpr QLatin1String showTaskImportView{"ShowTaskImportView"};
    static constexpr QLatin1String showTaskExportView{"ShowTaskExportView"};
    static constexpr QLatin1String quickExportVisibleTasks{"QuickExportVisibleTasks"};
    static constexpr QLatin1String quickExportPlainTextTasks{"QuickExportPlainTextTasks"};
    static constexpr QLatin1String swimLaneWIPCountsChanged{"swimLaneWIPCountsChanged"};

    // The menu bar's requests for the board's own sheets; only the board
    // observes them.
    static constexpr QLatin1String showColumnManagementRequested{"ShowColumnManagementRequested"};
    static constexpr QLatin1String showSwimLaneManagementRequested{"ShowSwimLaneManagementRequested"};

    // The object of "ColumnsUpdated", "SwimlanesUpdated" and "BoardStateChanged"
    // when the settings side posts them.
    static constexpr QLatin1String fromSettings{"fromSettings"};

    // The texts of the command and event names, in table order.
    static QStringList commandAndEventNames();
    // The texts of the plain-text names.
    static QStringList plainTextNames();
};
