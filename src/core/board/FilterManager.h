#pragma once

#include "core/model/EisenhowerPriority.h"
#include "core/model/WorkItem.h"
#include "core/services/Loggable.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// The board's filters by tag, flag, Eisenhower priority and task source, the
// tags offered for filtering, the visibility of the filter sidebar, and the
// one visibility rule every filtered view of the board applies.
//
// Nothing here is stored: a board starts with no filter and keeps its filters
// across reloads of its tasks. Each toggle and clear updates its fields, logs,
// then posts its notification ("TagFilterUpdated", or
// "EisenhowerPriorityUpdated" for the priority filter) with no object.
// Main thread only.
class FilterManager : public QObject, public Loggable<FilterManager> {
    Q_OBJECT
    Q_PROPERTY(bool isFilterActive READ isFilterActive NOTIFY isFilterActiveChanged)
    Q_PROPERTY(bool isTagSidebarVisible READ isTagSidebarVisible NOTIFY isTagSidebarVisibleChanged)
    Q_PROPERTY(bool isFlaggedFilterActive READ isFlaggedFilterActive NOTIFY isFlaggedFilterActiveChanged)
    Q_PROPERTY(bool isPriorityFilterActive READ isPriorityFilterActive NOTIFY isPriorityFilterActiveChanged)
    Q_PROPERTY(bool isSourceFilterActive READ isSourceFilterActive NOTIFY isSourceFilterActiveChanged)

public:
    // One tag offered for filtering and how many of the board's tasks carry it.
    struct TagEntry {
        QString tagID;
        QString tagName;
        int count = 0;
        friend bool operator==(const TagEntry&, const TagEntry&) = default;
    };

    // The pseudo-tag that stands for the tasks without a tag.
    static QString untaggedTagID() { return QStringLiteral("untagged"); }
    static QString untaggedTagName() { return QStringLiteral("Untagged"); }

    explicit FilterManager(QObject* parent = nullptr);

    const QList<TagEntry>& availableTags() const { return m_availableTags; }
    const QSet<QString>& selectedTagIDs() const { return m_selectedTagIDs; }
    bool isFilterActive() const { return m_isFilterActive; }
    bool isTagSidebarVisible() const { return m_isTagSidebarVisible; }
    bool isFlaggedFilterActive() const { return m_isFlaggedFilterActive; }
    const QSet<EisenhowerPriority>& selectedPriorities() const { return m_selectedPriorities; }
    bool isPriorityFilterActive() const { return m_isPriorityFilterActive; }
    const QSet<QString>& selectedSourceIDs() const { return m_selectedSourceIDs; }
    bool isSourceFilterActive() const { return m_isSourceFilterActive; }

    // Counts the tags of the tasks (completed ones too): sorted by name without
    // regard to case, the "Untagged" pseudo-tag first when any task has no tag.
    void updateAvailableTags(const QList<WorkItemPtr>& tasks);

    void toggleTagFilter(const QString& tagID);
    void clearTagFilters();
    void toggleTagSidebar();
    void toggleFlaggedFilter();
    void clearFlaggedFilter();
    void togglePriorityFilter(EisenhowerPriority priority);
    void clearPriorityFilters();
    void toggleSourceFilter(const QString& sourceID);
    void clearSourceFilters();

    // "excludeDoneTasksFromFilter" hides completed tasks first, filter or not;
    // then, while any filter is on, the task must pass the tag, flagged,
    // priority and source tests together (values within one test are alternatives).
    bool isTaskVisibleWithFilters(const WorkItem& task) const;
    // The same rule with the preference already read (once per query of a
    // column or cell rather than once per task).
    bool isTaskVisibleWithFilters(const WorkItem& task, bool excludeDoneTasks) const;
    // The current value of "excludeDoneTasksFromFilter" (false when absent).
    static bool excludeDoneTasks();

    // No tag id, or no tag name, or either empty.
    static bool isUntagged(const WorkItem& task);
    // "omnifocus", "reminders", "plaintext", else "generic", by model class.
    static QString taskSourceIdentifier(const WorkItem& task);

signals:
    // Before any field changes.
    void willChange();
    void availableTagsChanged();
    void selectedTagIDsChanged();
    void isFilterActiveChanged(bool active);
    void isTagSidebarVisibleChanged(bool visible);
    void isFlaggedFilterActiveChanged(bool active);
    void selectedPrioritiesChanged();
    void isPriorityFilterActiveChanged(bool active);
    void selectedSourceIDsChanged();
    void isSourceFilterActiveChanged(bool active);
    // "excludeDoneTasksFromFilter" was stored anew: every filtered view and
    // count applies the rule again.
    void excludeDoneTasksChanged();

private:
    void setAvailableTags(QList<TagEntry> tags);
    void setSelectedTagIDs(QSet<QString> ids);
    void setIsFilterActive(bool active);
    void setIsTagSidebarVisible(bool visible);
    void setIsFlaggedFilterActive(bool active);
    void setSelectedPriorities(QSet<EisenhowerPriority> priorities);
    void setIsPriorityFilterActive(bool active);
    void setSelectedSourceIDs(QSet<QString> ids);
    void setIsSourceFilterActive(bool active);

    void updatePriorityFilterActiveState();
    void updateSourceFilterActiveState();
    void updateFilterActiveState();
    static void postTagFilterUpdated();

    QList<TagEntry> m_availableTags;
    QSet<QString> m_selectedTagIDs;
    bool m_isFilterActive = false;
    bool m_isTagSidebarVisible = false;
    bool m_isFlaggedFilterActive = false;
    QSet<EisenhowerPriority> m_selectedPriorities;
    bool m_isPriorityFilterActive = false;
    QSet<QString> m_selectedSourceIDs;
    bool m_isSourceFilterActive = false;
};
