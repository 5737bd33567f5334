/*
 * Turns posts on the default notification centre into calls on the view model, its board, the
 * sheet callbacks and the toasts or announcements. The constructor registers the handlers through
 * listen(), which guards them against a view model that has gone, and the destructor unregisters
 * them. The plain-text flag is the state that changes along the way: it is read once at
 * construction, replaced when source availability changes, and consulted before import and
 * plain-text export.
 */
#include "core/app/MainWindowListeners.h"

#include "core/app/Announce.h"
#include "core/app/TaskListViewModel.h"
#include "core/board/BoardState.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/NotificationCenter.h"

// The view model is held by a QPointer and not owned, so it may be destroyed first. The plain-text
// flag is read before any handler is registered, so the first post already finds a valid value.
MainWindowListeners::MainWindowListeners(TaskListViewModel& viewModel, Sheets sheets, QObject* parent)
    : QObject(parent), m_viewModel(&viewModel), m_sheets(std::move(sheets)),
      m_isPlainTextEnabled(TaskManagerFactory::getTaskSourceConfiguration().isPlainTextEnabled) {
    // Task refresh.
    listen(NotificationNames::refreshTasksRequested, [this](const Notification&) {
        info(QStringLiteral("🔄 User requested task refresh"));
        m_viewModel->loadTasks();
    });
    // Settings updates: only the settings side's posts redraw here.
    auto fromSettings = [](const Notification& n) {
        // The type is compared before the text, because toString() would also convert other types.
        // A post with no object, or with an object that is not a QString, therefore counts as
        // coming from elsewhere and is ignored.
        return n.object.typeId() == QMetaType::QString && n.object.toString() == NotificationNames::fromSettings;
    };
    listen(NotificationNames::columnsUpdated, [this, fromSettings](const Notification& n) {
        if (!fromSettings(n)) return;
        debug(QStringLiteral("ContentView: Columns updated from settings, refreshing UI"));
        startRedraw();
    });
    listen(NotificationNames::swimlanesUpdated, [this, fromSettings](const Notification& n) {
        if (!fromSettings(n)) return;
        debug(QStringLiteral("ContentView: Swimlanes updated from settings, refreshing UI"));
        startRedraw();
    });
    listen(NotificationNames::boardStateChanged, [this, fromSettings](const Notification& n) {
        if (!fromSettings(n)) return;
        debug(QStringLiteral("ContentView: Board state changed, refreshing UI"));
        startRedraw();
    });
    // Unlike the three listeners above, this one does not look at the sender's mark: a tag filter
    // post from anywhere redraws.
    listen(NotificationNames::tagFilterUpdated, [this](const Notification&) {
        debug(QStringLiteral("ContentView: Tag filters updated, refreshing UI"));
        startRedraw();
    });
    // View-mode shortcuts.
    listen(NotificationNames::switchToVisualizeView, [this](const Notification&) { m_viewModel->switchToViewMode(ViewMode::visualize); });
    listen(NotificationNames::switchToPrioritizeView, [this](const Notification&) { m_viewModel->switchToViewMode(ViewMode::prioritize); });
    listen(NotificationNames::switchToAnalyzeView, [this](const Notification&) { m_viewModel->switchToViewMode(ViewMode::analyze); });
    listen(NotificationNames::switchToOptimizeView, [this](const Notification&) { m_viewModel->switchToViewMode(ViewMode::optimize); });
    // Task actions.
    listen(NotificationNames::showQuickTaskEntry, [this](const Notification&) {
        // Each sheet callback is optional; calling an empty std::function would throw, hence the
        // test.
        if (m_sheets.showQuickTaskEntry) m_sheets.showQuickTaskEntry();
    });
    listen(NotificationNames::showTaskImportView, [this](const Notification&) {
        // The flag is tested before the callback, so the user gets the warning even when no import
        // sheet was supplied.
        if (!m_isPlainTextEnabled) return showPlainTextWarning();
        if (m_sheets.showTaskImport) m_sheets.showTaskImport();
    });
    listen(NotificationNames::showTaskExportView, [this](const Notification&) {
        if (m_sheets.showTaskExport) m_sheets.showTaskExport();
    });
    listen(NotificationNames::quickExportVisibleTasks, [this](const Notification&) { handleQuickExportVisibleTasks(); });
    listen(NotificationNames::quickExportPlainTextTasks, [this](const Notification&) {
        if (!m_isPlainTextEnabled) return showPlainTextWarning();
        handleQuickExportPlainTextTasks();
    });
    listen(NotificationNames::taskSourceAvailabilityChanged, [this](const Notification& n) {
        // canConvert() alone would also accept a type that merely converts to the configuration,
        // so the exact type is required too. Any other payload, or none, makes the handler ask the
        // factory for the current configuration instead.
        if (n.object.canConvert<TaskSourceConfiguration>() && n.object.userType() == qMetaTypeId<TaskSourceConfiguration>())
            m_isPlainTextEnabled = n.object.value<TaskSourceConfiguration>().isPlainTextEnabled;
        else
            m_isPlainTextEnabled = TaskManagerFactory::getTaskSourceConfiguration().isPlainTextEnabled;
    });
    // Task movement.
    listen(NotificationNames::taskMoved, [this](const Notification&) {
        // The count remembered before the move is the previous one; comparing
        // the count after the move with itself could never cross a threshold.
        // The move has already said which places changed, so the count reads
        // the cells re-filed for just those cards; marking every cell stale
        // here would rebuild them all on every move.
        BoardState& board = m_viewModel->board();
        const int previous = board.lastWIPCount();
        board.notifyWIPThresholdChanges(previous);
    });
}

// The handlers capture this object, so they must be gone before it is; a later post would
// otherwise call into a destroyed listener. The key is the same pointer that listen() registers
// with.
MainWindowListeners::~MainWindowListeners() { NotificationCenter::defaultCenter().removeObservers(this); }

// Wraps the handler so that it is skipped once the view model is destroyed, when the QPointer
// reads null. The handlers and the private methods they call use m_viewModel without testing it,
// so new ones should be registered here and not directly with the centre.
void MainWindowListeners::listen(const QString& name, std::function<void(const Notification&)> handler) {
    NotificationCenter::defaultCenter().addObserver(name, this, [this, handler](const Notification& n) {
        if (m_viewModel) handler(n);
    });
}

// Redraws from what the view model already holds; only the refresh request goes through
// loadTasks().
void MainWindowListeners::startRedraw() { m_viewModel->refreshUI(); }

void MainWindowListeners::showPlainTextWarning() {
    ToastManager::shared().show(plainTextDisabledMessage(), ToastManager::ToastStyle::warning);
}

void MainWindowListeners::handleQuickExportVisibleTasks() {
    const ExportResult result =
        m_viewModel->board().exportTasksToClipboard(ExportScope::visibleTasks, ExportFormat::plainCheckbox);
    // The wording follows the success flag and not the count: a successful export of 3 tasks
    // announces "Exported 3 tasks to clipboard".
    if (result.success)
        announce(QStringLiteral("Exported %1 tasks to clipboard").arg(result.count));
    else
        announce(QStringLiteral("No tasks to export"));
}

// The caller has already checked the plain-text flag; this method does not check it again.
void MainWindowListeners::handleQuickExportPlainTextTasks() {
    const ExportResult result = m_viewModel->board().quickExportPlainTextTasks();
    if (result.success)
        announce(QStringLiteral("Exported %1 plain text tasks to clipboard").arg(result.count));
    else
        announce(QStringLiteral("No plain text tasks to export"));
}
