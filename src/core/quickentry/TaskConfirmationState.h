#pragma once

#include "core/quickentry/EditableTaskData.h"
#include "core/services/Loggable.h"
#include "core/sources/ProjectInfo.h"
#include "core/sources/TagInfo.h"
#include "core/sources/TaskManagerType.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class AppError;

// Everything the task confirmation form shows and does, without its widgets:
// the edited copy of the parsed task, the source the task goes to, the
// projects and tags of that source offered as suggestions, and the creation.
//
// The source the form shows (`selectedTaskManager`) is the source the task is
// created in, and the suggestions on offer always belong to it: a load that
// ends after the source changed is thrown away and the current source loaded.
// One creation runs at a time; a failure keeps every edit and is shown.
// Main thread only.
class TaskConfirmationState : public QObject, public Loggable<TaskConfirmationState> {
    Q_OBJECT
public:

    explicit TaskConfirmationState(const ParsedTask& parsedTask, QObject* parent = nullptr);
    ~TaskConfirmationState() override;

    const EditableTaskData& editedTask() const { return m_editedTask; }
    void setName(const QString& name);
    void setNote(const QString& note);
    void setDueDate(const std::optional<QDateTime>& date);
    void setDeferDate(const std::optional<QDateTime>& date);
    void setProject(const QString& project);
    void setTag(const QString& tag);
    // The picker's choice (none = "Default"); loads the metadata again even
    // when the effective source stays the same.
    void chooseTaskManager(const std::optional<TaskManagerType>& type);

    bool isCreating() const { return m_isCreating; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QList<ProjectInfo>& availableProjects() const { return m_availableProjects; }
    const QList<TagInfo>& availableTags() const { return m_availableTags; }
    bool isLoadingMetadata() const { return m_isLoadingMetadata; }
    const QList<TaskManagerType>& enabledTaskSources() const { return m_enabledTaskSources; }
    // The preference "defaultTaskManagerForQuickEntry"; "OmniFocus" when absent.
    static QString defaultTaskManagerForQuickEntry();

    // The source shown and used: the chosen one when enabled, else the
    // default of the preferences when enabled, else the first enabled
    // source, else Plain Text.
    TaskManagerType selectedTaskManager() const;
    // What the picker's "Default" stands for now, as the form shows it under
    // the picker: the source and, for Reminders, the list a task goes to.
    QString defaultSourceCaption() const;
    // The source "Default" stands for with these sources enabled: the
    // preference's when enabled, else the first enabled, else Plain Text.
    static TaskManagerType defaultSourceFor(const QList<TaskManagerType>& enabled);
    bool shouldShowProjectSelection() const;
    bool shouldShowTagSelection() const;
    // The names offered by the project and tag fields (empty when the
    // selected source offers none).
    QStringList projectSuggestions() const;
    QStringList tagSuggestions() const;
    // Whether "Create Task" may be pressed: no creation running or done and
    // a name that is not blank.
    bool canCreate() const;

    // The form came on screen: reads the enabled sources again and loads the
    // metadata. "TaskSourceConfigurationChanged" does the same.
    void appeared();
    void loadMetadataIfNeeded();
    // Validates and starts the creation; returns at once. Ignored while a
    // creation runs and once the task exists.
    void createTask();
    bool hasCreatedTask() const { return m_hasCreatedTask; }

signals:
    void editedTaskChanged();
    void isCreatingChanged(bool creating);
    void errorMessageChanged();
    // The suggestion lists or the loading flag changed.
    void metadataChanged();
    void enabledTaskSourcesChanged();
    // A task was created: the form closes and tells its owner.
    void taskCreated();

private:
    void refreshEnabledSources();
    void finishLoad(TaskManagerType source, const QFuture<QList<ProjectInfo>>& projects,
                    const QFuture<QList<TagInfo>>& tags);
    void setMetadata(const QList<ProjectInfo>& projects, const QList<TagInfo>& tags);
    void setLoading(bool loading);
    void setCreating(bool creating);
    void setErrorMessage(const std::optional<QString>& message);
    void creationSucceeded(const ParsedTask& task);
    void creationFailed(const AppError& failure);
    QFuture<QString> createTaskInManager(const ParsedTask& task);
    TaskManagerType creationSource(const ParsedTask& task) const;

    EditableTaskData m_editedTask;
    bool m_isCreating = false;
    bool m_hasCreatedTask = false;
    std::optional<QString> m_errorMessage;
    QList<ProjectInfo> m_availableProjects;
    QList<TagInfo> m_availableTags;
    bool m_isLoadingMetadata = false;
    QList<TaskManagerType> m_enabledTaskSources;
};
