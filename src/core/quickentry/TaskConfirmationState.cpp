/*
 * Holds the state behind the quick-entry form and turns one press of its create button into one
 * task. The chosen source, the stored preference and the list of enabled sources together decide
 * which source is in effect, and both the suggestion loading and the creation start from that
 * answer. Loading fetches projects and tags side by side, then checks the source again before it
 * accepts them. Creation takes a snapshot of the edits, asks the source for permission, creates
 * the task and posts a refresh request. That chain is bound to the application object, so it
 * outlives the form.
 */
#include "core/quickentry/TaskConfirmationState.h"

#include "core/app/Announce.h"
#include "core/services/AppError.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskCreationError.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskManagerProtocol.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace {

// A source that fails this test gets empty lists from loadMetadataIfNeeded() and no project field.
bool offersMetadata(TaskManagerType type) {
    return type == TaskManagerType::omniFocus || type == TaskManagerType::reminders;
}

// The default of the preferences, when it names one of the three sources exactly.
std::optional<TaskManagerType> preferredSource() {
    return taskManagerTypeFromText(TaskConfirmationState::defaultTaskManagerForQuickEntry());
}

}  // namespace

// The constructor reads the enabled sources but loads no projects or tags. The suggestions stay
// empty until appeared(), chooseTaskManager() or the configuration notification starts a load.
TaskConfirmationState::TaskConfirmationState(const ParsedTask& parsedTask, QObject* parent)
    : QObject(parent), m_editedTask(EditableTaskData::fromParsedTask(parsedTask)),
      m_enabledTaskSources(TaskManagerFactory::getTaskSourceConfiguration().enabledTypes()) {
    NotificationCenter::defaultCenter().addObserver(NotificationNames::taskSourceConfigurationChanged, this,
                                                    [this](const Notification&) { appeared(); });
}

TaskConfirmationState::~TaskConfirmationState() = default;

QString TaskConfirmationState::defaultTaskManagerForQuickEntry() {
    return Preferences::defaultTaskManagerForQuickEntry.value();
}

void TaskConfirmationState::setName(const QString& name) {
    // Like the other setters, this one stays silent when nothing changed, so a view that writes
    // back the value it was just told about does not start a signal loop.
    if (m_editedTask.name == name) return;
    m_editedTask.name = name;
    emit editedTaskChanged();
}

void TaskConfirmationState::setNote(const QString& note) {
    if (m_editedTask.note == note) return;
    m_editedTask.note = note;
    emit editedTaskChanged();
}

void TaskConfirmationState::setDueDate(const std::optional<QDateTime>& date) {
    // QDateTime compares moments, not clock readings: 12:00 UTC and 13:00 at UTC+1 are equal here,
    // so the stored value keeps its old zone.
    if (m_editedTask.dueDate == date) return;
    m_editedTask.dueDate = date;
    emit editedTaskChanged();
}

void TaskConfirmationState::setDeferDate(const std::optional<QDateTime>& date) {
    if (m_editedTask.deferDate == date) return;
    m_editedTask.deferDate = date;
    emit editedTaskChanged();
}

void TaskConfirmationState::setProject(const QString& project) {
    if (m_editedTask.project == project) return;
    m_editedTask.project = project;
    emit editedTaskChanged();
}

void TaskConfirmationState::setTag(const QString& tag) {
    if (m_editedTask.tag == tag) return;
    m_editedTask.tag = tag;
    emit editedTaskChanged();
}

void TaskConfirmationState::chooseTaskManager(const std::optional<TaskManagerType>& type) {
    // The comparison has to come before the assignment, and the signal before the load, so that
    // listeners hear of the new choice first.
    const bool changed = m_editedTask.taskManager != type;
    m_editedTask.taskManager = type;
    if (changed) emit editedTaskChanged();
    loadMetadataIfNeeded();
}

// A choice whose source is disabled is passed over but not erased, so it takes effect again once
// the source is enabled. Example: with Reminders chosen and preferred but only OmniFocus enabled,
// both tests fail and the first enabled source, OmniFocus, is the result. The result is an enabled
// source except when the list is empty.
TaskManagerType TaskConfirmationState::selectedTaskManager() const {
    if (m_editedTask.taskManager && m_enabledTaskSources.contains(*m_editedTask.taskManager))
        return *m_editedTask.taskManager;
    if (const auto preferred = preferredSource(); preferred && m_enabledTaskSources.contains(*preferred))
        return *preferred;
    // With every source off, Plain Text stands in, as it does on the board.
    return m_enabledTaskSources.isEmpty() ? TaskManagerType::plainText : m_enabledTaskSources.first();
}

// Leaves out the form's own choice but otherwise follows the order of selectedTaskManager(). The
// two must stay in step, or the caption would name another source than the one "Default" leads to.
TaskManagerType TaskConfirmationState::defaultSourceFor(const QList<TaskManagerType>& enabled) {
    if (const auto preferred = preferredSource(); preferred && enabled.contains(*preferred)) return *preferred;
    return enabled.isEmpty() ? TaskManagerType::plainText : enabled.first();
}

QString TaskConfirmationState::defaultSourceCaption() const {
    const TaskManagerType source = defaultSourceFor(m_enabledTaskSources);
    QString caption = QStringLiteral("Default: ") + taskManagerTypeText(source);
    if (source == TaskManagerType::reminders) {
        // The list this task would go to now: the one its project names (made
        // when missing), else the store's default, read afresh each time.
        if (const auto* reminders = dynamic_cast<const RemindersTaskManager*>(TaskManagerFactory::manager(source))) {
            // The caption depends on the edited project as well as on the source, so it has to be
            // asked for again after either changes.
            const std::optional<QString> project = m_editedTask.toParsedTask().project;
            bool isNewList = false;
            const QString title = reminders->listTitleForTask(project, &isNewList);
            caption += (isNewList ? QStringLiteral(", new list \u201C%1\u201D") : QStringLiteral(", list \u201C%1\u201D"))
                           .arg(title);
        }
    }
    return caption;
}

bool TaskConfirmationState::shouldShowProjectSelection() const {
    const TaskManagerType source = selectedTaskManager();
    return offersMetadata(source) && !m_availableProjects.isEmpty() && m_enabledTaskSources.contains(source);
}

bool TaskConfirmationState::shouldShowTagSelection() const {
    // Tags are fetched for Reminders too, but only OmniFocus gets them offered.
    return selectedTaskManager() == TaskManagerType::omniFocus && !m_availableTags.isEmpty() &&
           m_enabledTaskSources.contains(TaskManagerType::omniFocus);
}

QStringList TaskConfirmationState::projectSuggestions() const {
    QStringList names;
    if (!shouldShowProjectSelection()) return names;
    for (const ProjectInfo& project : m_availableProjects) names.append(project.name);
    return names;
}

QStringList TaskConfirmationState::tagSuggestions() const {
    QStringList names;
    if (!shouldShowTagSelection()) return names;
    for (const TagInfo& tag : m_availableTags) names.append(tag.name);
    return names;
}

bool TaskConfirmationState::canCreate() const {
    // A name made only of spaces counts as empty. createTask() tests the same three conditions
    // itself, so it does not depend on the caller having asked here.
    return !m_isCreating && !m_hasCreatedTask && !m_editedTask.name.trimmed().isEmpty();
}

void TaskConfirmationState::appeared() {
    // The refresh must come first: the load picks its source from m_enabledTaskSources and would
    // otherwise fetch from a source that was just turned off.
    refreshEnabledSources();
    loadMetadataIfNeeded();
}

void TaskConfirmationState::refreshEnabledSources() {
    const QList<TaskManagerType> enabled = TaskManagerFactory::getTaskSourceConfiguration().enabledTypes();
    // The comparison includes the order, which matters because the first entry is the fallback
    // source.
    if (enabled == m_enabledTaskSources) return;
    m_enabledTaskSources = enabled;
    emit enabledTaskSourcesChanged();
    // The offer depends on the enabled sources too.
    emit metadataChanged();
}

// Nothing is cached: each call fetches again unless a load is already running or the source offers
// no metadata.
void TaskConfirmationState::loadMetadataIfNeeded() {
    const TaskManagerType source = selectedTaskManager();
    if (!offersMetadata(source) || !m_enabledTaskSources.contains(source)) {
        debug(QStringLiteral("Skipping metadata loading for unsupported or disabled manager: ") +
              taskManagerTypeText(source));
        // Empties the lists so that nothing from the previous source lingers. A load still running
        // for that source is discarded when it reaches finishLoad().
        setMetadata({}, {});
        return;
    }
    // The running load looks at the source again when it ends and loads the
    // current one if it changed, so the request is not lost.
    if (m_isLoadingMetadata) return;
    debug(QStringLiteral("Loading metadata for ") + taskManagerTypeText(source));
    // The flag is set before the signal goes out and before any fetch starts, so a listener that
    // calls loadMetadataIfNeeded() in response stops at the check above.
    setLoading(true);
    TaskManagerProtocol* manager = TaskManagerFactory::manager(source);
    if (!manager) {
        // A missing manager takes the same way out as a failed fetch, so finishLoad() stays the
        // one place that clears the flag and empties the lists.
        finishLoad(source, failedFuture<QList<ProjectInfo>>(TaskCreationError::unsupported(taskManagerTypeText(source))),
                   readyFuture(QList<TagInfo>{}));
        return;
    }
    // Both fetches run at once; the lists are taken when both have ended.
    QFuture<QList<ProjectInfo>> projects = manager->fetchAvailableProjects();
    QFuture<QList<TagInfo>> tags = manager->fetchAvailableTags();
    // The count is shared because the lambda is copied into both continuations. It goes from 2 to
    // 1 when the first fetch ends and to 0 with the second, whichever that is.
    auto pending = std::make_shared<int>(2);
    auto oneEnded = [this, source, projects, tags, pending] {
        if (--*pending == 0) finishLoad(source, projects, tags);
    };
    // The continuations ignore the future they are given; the values, or the exception, are read
    // in finishLoad().
    thenIn(projects, this, [oneEnded](QFuture<QList<ProjectInfo>>) { oneEnded(); });
    thenIn(tags, this, [oneEnded](QFuture<QList<TagInfo>>) { oneEnded(); });
}

void TaskConfirmationState::finishLoad(TaskManagerType source, const QFuture<QList<ProjectInfo>>& projects,
                                       const QFuture<QList<TagInfo>>& tags) {
    // The flag is cleared directly, not through setLoading(), which would signal while the old
    // lists are still in place. It must be cleared before the reload below, or
    // loadMetadataIfNeeded() would return at once and the new source would never load.
    m_isLoadingMetadata = false;
    // Example: a load starts for OmniFocus and the user picks Reminders meanwhile. The second
    // request returns early; when the OmniFocus lists arrive they are dropped here and the
    // Reminders load begins.
    if (selectedTaskManager() != source || !m_enabledTaskSources.contains(source)) {
        // The lists belong to a source the form no longer shows.
        debug(QStringLiteral("Discarding metadata of %1: the form now shows %2")
                  .arg(taskManagerTypeText(source), taskManagerTypeText(selectedTaskManager())));
        emit metadataChanged();
        loadMetadataIfNeeded();
        return;
    }
    QList<ProjectInfo> activeProjects;
    QList<TagInfo> activeTags;
    // result() rethrows a fetch's failure. If the projects were read but the tags fail, the
    // projects are dropped as well, so the two lists are filled together or not at all.
    try {
        for (const ProjectInfo& project : projects.result())
            if (project.isActive) activeProjects.append(project);
        for (const TagInfo& tag : tags.result())
            if (tag.isActive) activeTags.append(tag);
    } catch (...) {
        // Either fetch failing leaves the fields without suggestions; they
        // still take any text.
        activeProjects.clear();
        activeTags.clear();
    }
    setMetadata(activeProjects, activeTags);
}

void TaskConfirmationState::setMetadata(const QList<ProjectInfo>& projects, const QList<TagInfo>& tags) {
    // Both lists are replaced before the one signal, so a listener never sees the projects of one
    // load beside the tags of another.
    m_availableProjects = projects;
    m_availableTags = tags;
    emit metadataChanged();
}

void TaskConfirmationState::setLoading(bool loading) {
    if (m_isLoadingMetadata == loading) return;
    m_isLoadingMetadata = loading;
    emit metadataChanged();
}

void TaskConfirmationState::setCreating(bool creating) {
    if (m_isCreating == creating) return;
    m_isCreating = creating;
    emit isCreatingChanged(creating);
}

void TaskConfirmationState::setErrorMessage(const std::optional<QString>& message) {
    // An unchanged message is not signalled again, so pressing twice with a blank name reports
    // once. A repeated creation failure is signalled each time, because createTask() clears the
    // message in between.
    if (m_errorMessage == message) return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void TaskConfirmationState::createTask() {
    // A source may answer at once, so the form can be gone before a second
    // press arrives; either way one press makes one task.
    if (m_isCreating || m_hasCreatedTask) {
        debug(QStringLiteral("Create task ignored: a creation is running or done"));
        return;
    }
    if (m_editedTask.name.trimmed().isEmpty()) {
        setErrorMessage(QStringLiteral("Task name is required"));
        debug(QStringLiteral("Create task canceled: Empty task name"));
        return;
    }
    debug(QStringLiteral("Starting task creation process"));
    // Set before the creation starts, since a source may answer at once and the flag is what turns
    // away a second press.
    setCreating(true);
    setErrorMessage(std::nullopt);

    // The creation works on this copy, so edits made while it runs do not reach the task.
    const ParsedTask task = m_editedTask.toParsedTask();
    debug(QStringLiteral("Converted edited task to final task: ") + task.name);
    debug(taskDetailsLine(task));
    debug(QStringLiteral("Attempting to create task in manager"));
    // The creation runs to its end even if the form closes meanwhile; then a
    // failure still reaches the user, as a toast.
    QPointer<TaskConfirmationState> self(this);
    // The form and the application object both belong to the main thread, so the form cannot
    // vanish between the test of self and the call on it.
    thenIn(createTaskInManager(task), QCoreApplication::instance(), [self, task](QFuture<QString> done) {
        try {
            // Called only for the exception it may throw; the task's ID is not needed here.
            done.result();
            if (self) self->creationSucceeded(task);
        } catch (...) {
            // fromException() returns an object for any failure, so the result can be dereferenced
            // without a null test.
            const auto failure = AppError::fromException(std::current_exception());
            if (self) {
                self->creationFailed(*failure);
            } else {
                const QString message = QStringLiteral("Failed to create task: ") + failure->message().trimmed();
                error(message);
                ToastManager::shared().show(message, ToastManager::ToastStyle::error);
            }
        }
    });
}

void TaskConfirmationState::creationSucceeded(const ParsedTask& task) {
    // Set before setCreating(false) emits its signal. In the other order, a listener asking
    // canCreate() at that moment would be told that the task may be created again.
    m_hasCreatedTask = true;
    setCreating(false);
    debug(QStringLiteral("Task created successfully"));
    announce(QStringLiteral("Task '") + task.name + QStringLiteral("' created successfully"));
    // Comes last because the owner may close the form in response, so no member is touched after
    // it.
    emit taskCreated();
}

void TaskConfirmationState::creationFailed(const AppError& failure) {
    // m_hasCreatedTask stays false, so the user can press again after a failure.
    setCreating(false);
    // A runner's error text ends with its line break; the box shows the words.
    const QString description = failure.message().trimmed();
    const QString message = QStringLiteral("Failed to create task: ") + description;
    error(message);
    setErrorMessage(message);
    announce(QStringLiteral("Error creating task: ") + description);
}

// Tries the sources in the same order as selectedTaskManager(), spelled out so that the log tells
// which rule decided. A change to one order has to be made in the other too.
TaskManagerType TaskConfirmationState::creationSource(const ParsedTask& task) const {
    if (task.taskManager && m_enabledTaskSources.contains(*task.taskManager)) {
        debug(QStringLiteral("Using explicitly specified task manager: ") + taskManagerTypeText(*task.taskManager));
        return *task.taskManager;
    }
    if (const auto preferred = preferredSource(); preferred && m_enabledTaskSources.contains(*preferred)) {
        debug(QStringLiteral("Using default task manager from settings: ") + taskManagerTypeText(*preferred));
        return *preferred;
    }
    // The source the form shows, never one the user did not see chosen.
    const TaskManagerType shown = selectedTaskManager();
    debug(QStringLiteral("Using selected task manager: ") + taskManagerTypeText(shown));
    return shown;
}

// Runs permission check, creation and refresh request one after another. Failures, a missing
// manager included, come back through the returned future, so createTask() handles them in one
// place. The manager is captured as a plain pointer and has to outlive the chain.
QFuture<QString> TaskConfirmationState::createTaskInManager(const ParsedTask& task) {
    debug(QStringLiteral("Determining task manager type for new task"));
    const TaskManagerType type = creationSource(task);
    TaskManagerProtocol* manager = TaskManagerFactory::manager(type);
    if (!manager) return failedFuture<QString>(TaskCreationError::unsupported(taskManagerTypeText(type)));
    const QString name = manager->taskManagerName();
    debug(QStringLiteral("Got task manager instance: ") + name);
    debug(QStringLiteral("Checking permissions for ") + name);
    // Neither step is tied to the form: a creation that started finishes and
    // the board is told, whatever became of the form.
    QObject* context = QCoreApplication::instance();
    // A source may create the task on a worker, so it is not unwrapped by Qt.
    QFuture<QString> created =
        unwrapped(thenIn(manager->checkPermissionsAsync(), context, [manager, name, task](bool granted) {
            // Both branches below throw, so createTask() on the manager is not reached without
            // permission. A non-empty reason is reported as storeUnreadable, an empty one as
            // denied permission.
            if (!granted) {
                // A source that cannot be used for another reason is not a matter of permissions.
                if (const QString reason = manager->unusableReason(); !reason.isEmpty()) {
                    error(name + QStringLiteral(" cannot be used: ") + reason);
                    throw TaskCreationError(TaskCreationError::storeUnreadable, reason);
                }
                error(QStringLiteral("Permission denied for ") + name);
                throw TaskCreationError::permissionDeniedFor(name);
            }
            debug(QStringLiteral("Creating task in %1 with name: %2").arg(name, task.name));
            // The call yields a future of its own; unwrapped() flattens the pair, so `created`
            // ends when the task exists, not when the call returns.
            return manager->createTask(task.name, task.note, task.dueDate, task.deferDate, task.project, task.tags);
        }));
    return thenIn(created, context, [name](const QString& id) {
            debug(QStringLiteral("Successfully created task with ID: %1 in %2").arg(id, name));
            // Posted before the ID is passed on, so the request goes out before
            // creationSucceeded() lets the form close, and also when the form is already gone.
            NotificationCenter::defaultCenter().post(NotificationNames::refreshTasksRequested);
            return id;
        });
}
