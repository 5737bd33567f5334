/*
 * Holds the board's filter selections and decides from them which tasks show. A toggle or clear of
 * a filter writes the selection through a signalling setter, derives the priority or source flag
 * where there is one, then the overall flag, and posts its notification last, so that receivers
 * find them in agreement. The visibility rule skips its filter tests while the overall flag is
 * off, so the flags must be derived again after each change of a selection. Counting the offered
 * tags leaves the selection alone: a selected tag that no task carries any more still filters.
 */
#include "core/board/FilterManager.h"

#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QHash>

#include <algorithm>

FilterManager::FilterManager(QObject* parent) : QObject(parent) {
    // The settings window changes the preference while the board is open.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        // The preference is not kept in a field here, so this goes out without willChange, and
        // changes of other keys are dropped.
        if (key == Preferences::excludeDoneTasksFromFilter.name()) emit excludeDoneTasksChanged();
    });
}

// ---- field writers: will-change, store, the field's signal

void FilterManager::setAvailableTags(QList<TagEntry> tags) {
    // A directly connected slot still reads the old value at this point and the new one at the
    // field's own signal. No writer compares the two first, so storing an equal value signals as
    // well.
    emit willChange();
    m_availableTags = std::move(tags);
    emit availableTagsChanged();
}

void FilterManager::setSelectedTagIDs(QSet<QString> ids) {
    emit willChange();
    m_selectedTagIDs = std::move(ids);
    emit selectedTagIDsChanged();
}

void FilterManager::setIsFilterActive(bool active) {
    emit willChange();
    m_isFilterActive = active;
    emit isFilterActiveChanged(active);
}

void FilterManager::setIsTagSidebarVisible(bool visible) {
    emit willChange();
    m_isTagSidebarVisible = visible;
    emit isTagSidebarVisibleChanged(visible);
}

void FilterManager::setIsFlaggedFilterActive(bool active) {
    emit willChange();
    m_isFlaggedFilterActive = active;
    emit isFlaggedFilterActiveChanged(active);
}

void FilterManager::setSelectedPriorities(QSet<EisenhowerPriority> priorities) {
    emit willChange();
    m_selectedPriorities = std::move(priorities);
    emit selectedPrioritiesChanged();
}

void FilterManager::setIsPriorityFilterActive(bool active) {
    emit willChange();
    m_isPriorityFilterActive = active;
    emit isPriorityFilterActiveChanged(active);
}

void FilterManager::setSelectedSourceIDs(QSet<QString> ids) {
    emit willChange();
    m_selectedSourceIDs = std::move(ids);
    emit selectedSourceIDsChanged();
}

void FilterManager::setIsSourceFilterActive(bool active) {
    emit willChange();
    m_isSourceFilterActive = active;
    emit isSourceFilterActiveChanged(active);
}

// ---- tags offered

bool FilterManager::isUntagged(const WorkItem& task) {
    const TagPtr tag = task.tag();
    // A tag with an id but an empty name counts as untagged too.
    return !tag || tag->id().isEmpty() || tag->name().isEmpty();
}

void FilterManager::updateAvailableTags(const QList<WorkItemPtr>& tasks) {
    QList<TagEntry> entries;  // first-seen order, so equal names keep a stable order
    // Maps a tag id to its row in `entries`. Rows are only appended while this is in use; the sort
    // below makes the indexes stale.
    QHash<QString, qsizetype> indexOf;
    int untagged = 0;
    for (const WorkItemPtr& task : tasks) {
        if (!task) continue;
        if (isUntagged(*task)) {
            ++untagged;
            continue;
        }
        // The unchecked dereferences here and below count on isUntagged having sent away the tasks
        // without a usable tag id and name.
        const QString id = *task->tagID();
        const auto found = indexOf.constFind(id);
        if (found != indexOf.constEnd()) {
            ++entries[*found].count;
        } else {
            indexOf.insert(id, entries.size());
            // The first task seen with an id supplies the name shown. Tasks tagged a, b, a end as
            // a with count 2 and b with count 1.
            entries.append({id, *task->tagName(), 1});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TagEntry& a, const TagEntry& b) {
        return a.tagName.toLower() < b.tagName.toLower();
    });
    // Added after the sort, so the pseudo-tag stands first whatever the other names are.
    if (untagged > 0) {
        debug(QStringLiteral("Adding Untagged filter option with %1 tasks").arg(untagged));
        entries.prepend({untaggedTagID(), untaggedTagName(), untagged});
    }
    // Taken before the move, which leaves `entries` unfit for counting. The pseudo-tag is part of
    // this number.
    const qsizetype published = entries.size();
    setAvailableTags(std::move(entries));
    info(QStringLiteral("Updated available tags: found %1 unique tags including %2")
             .arg(logging::argText(published),
                  logging::argText(untagged > 0 ? QStringLiteral("untagged option") : QStringLiteral("no untagged tasks"))));
}

// ---- toggles and clears

void FilterManager::postTagFilterUpdated() {
    NotificationCenter::defaultCenter().post(NotificationNames::tagFilterUpdated);
}

void FilterManager::toggleTagFilter(const QString& tagID) {
    // Works on a copy so that willChange goes out while the field still has its old value.
    // QSet::remove answers whether the id was there, and that decides the direction of the toggle.
    QSet<QString> ids = m_selectedTagIDs;
    const bool removing = ids.remove(tagID);
    if (!removing) ids.insert(tagID);
    setSelectedTagIDs(std::move(ids));
    updateFilterActiveState();
    if (removing)
        debug(QStringLiteral("Removed tag %1 from filter. Remaining: %2")
                  .arg(tagID, QString::number(m_selectedTagIDs.size())));
    else
        debug(QStringLiteral("Added tag %1 to filter. Total: %2").arg(tagID, QString::number(m_selectedTagIDs.size())));
    postTagFilterUpdated();
}

void FilterManager::clearTagFilters() {
    setSelectedTagIDs({});
    updateFilterActiveState();
    debug(QStringLiteral("Cleared all tag filters"));
    postTagFilterUpdated();
}

void FilterManager::toggleTagSidebar() {
    // The sidebar's visibility is no part of the filter state, so the overall flag is not derived
    // again.
    setIsTagSidebarVisible(!m_isTagSidebarVisible);
    debug(QStringLiteral("Tag sidebar visibility set to: ") + logging::boolText(m_isTagSidebarVisible));
    postTagFilterUpdated();
}

void FilterManager::toggleFlaggedFilter() {
    setIsFlaggedFilterActive(!m_isFlaggedFilterActive);
    updateFilterActiveState();
    debug(QStringLiteral("Flagged filter set to: ") + logging::boolText(m_isFlaggedFilterActive));
    postTagFilterUpdated();
}

void FilterManager::clearFlaggedFilter() {
    setIsFlaggedFilterActive(false);
    updateFilterActiveState();
    debug(QStringLiteral("Cleared flagged filter"));
    postTagFilterUpdated();
}

void FilterManager::togglePriorityFilter(EisenhowerPriority priority) {
    QSet<EisenhowerPriority> priorities = m_selectedPriorities;
    const bool removing = priorities.remove(priority);
    if (!removing) priorities.insert(priority);
    setSelectedPriorities(std::move(priorities));
    // This has to run before updateFilterActiveState, which reads the priority flag and not the
    // set. In the other order, choosing the first priority would leave the overall flag false and
    // every filter test skipped.
    updatePriorityFilterActiveState();
    updateFilterActiveState();
    if (removing)
        debug(QStringLiteral("Removed priority %1 from filter. Remaining: %2")
                  .arg(logging::argText(rawValue(priority)), logging::argText(m_selectedPriorities.size())));
    else
        debug(QStringLiteral("Added priority %1 to filter. Total: %2")
                  .arg(logging::argText(rawValue(priority)), logging::argText(m_selectedPriorities.size())));
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
}

void FilterManager::clearPriorityFilters() {
    setSelectedPriorities({});
    // The overall flag may stay true after this, since a tag, flagged or source filter can still
    // be on.
    updatePriorityFilterActiveState();
    updateFilterActiveState();
    debug(QStringLiteral("Cleared all priority filters"));
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
}

void FilterManager::toggleSourceFilter(const QString& sourceID) {
    QSet<QString> ids = m_selectedSourceIDs;
    const bool removing = ids.remove(sourceID);
    if (!removing) ids.insert(sourceID);
    setSelectedSourceIDs(std::move(ids));
    // The same order as for priorities: the source flag first, then the overall flag that reads
    // it.
    updateSourceFilterActiveState();
    updateFilterActiveState();
    if (removing)
        debug(QStringLiteral("Removed source %1 from filter. Remaining: %2")
                  .arg(sourceID, QString::number(m_selectedSourceIDs.size())));
    else
        debug(QStringLiteral("Added source %1 to filter. Total: %2")
                  .arg(sourceID, QString::number(m_selectedSourceIDs.size())));
    postTagFilterUpdated();
}

void FilterManager::clearSourceFilters() {
    setSelectedSourceIDs({});
    updateSourceFilterActiveState();
    updateFilterActiveState();
    debug(QStringLiteral("Cleared all source filters"));
    postTagFilterUpdated();
}

void FilterManager::updatePriorityFilterActiveState() { setIsPriorityFilterActive(!m_selectedPriorities.isEmpty()); }

void FilterManager::updateSourceFilterActiveState() { setIsSourceFilterActive(!m_selectedSourceIDs.isEmpty()); }

void FilterManager::updateFilterActiveState() {
    // Tags have no flag of their own, so their set is tested directly. With two tags chosen and
    // the flagged filter on, clearing the tags leaves this true; clearing the flagged filter as
    // well makes it false.
    setIsFilterActive(!m_selectedTagIDs.isEmpty() || m_isFlaggedFilterActive || m_isPriorityFilterActive ||
                      m_isSourceFilterActive);
}

// ---- the visibility rule

QString FilterManager::taskSourceIdentifier(const WorkItem& task) {
    // One walk up the task's classes rather than three casts: the filter
    // panel counts every task of the board after each move.
    for (const QMetaObject* meta = task.metaObject(); meta; meta = meta->superClass()) {
        // Compares the addresses of the static meta-objects, so a class derived from one of these
        // three is found at a later step of the walk and gets its base's identifier. Other classes
        // run past the root to the null superclass and become "generic".
        if (meta == &OmniFocusTask::staticMetaObject) return QStringLiteral("omnifocus");
        if (meta == &ReminderWorkItem::staticMetaObject) return QStringLiteral("reminders");
        if (meta == &PlainTextWorkItem::staticMetaObject) return QStringLiteral("plaintext");
    }
    return QStringLiteral("generic");
}

bool FilterManager::excludeDoneTasks() {
    return Preferences::excludeDoneTasksFromFilter.value();
}

bool FilterManager::isTaskVisibleWithFilters(const WorkItem& task) const {
    // Read on every call: the settings window may change it at any time.
    return isTaskVisibleWithFilters(task, excludeDoneTasks());
}

bool FilterManager::isTaskVisibleWithFilters(const WorkItem& task, bool excludeDoneTasks) const {
    if (excludeDoneTasks && task.isComplete()) return false;
    // Relies on the overall flag alone: a selection stored without updateFilterActiveState after
    // it would have no effect here.
    if (!m_isFilterActive) return true;

    if (!m_selectedTagIDs.isEmpty()) {
        const TagPtr tag = task.tag();
        // Must stay the same test as isUntagged, or the count offered for the pseudo-tag would not
        // match the tasks it selects. A task whose tag has id "t1" and an empty name passes when
        // either "untagged" or "t1" is selected.
        const bool untagged = !tag || tag->id().isEmpty() || tag->name().isEmpty();
        const bool untaggedMatch = untagged && m_selectedTagIDs.contains(untaggedTagID());
        if (!untaggedMatch && !(tag && m_selectedTagIDs.contains(tag->id()))) return false;
    }
    if (m_isFlaggedFilterActive && !task.isFlagged()) return false;
    // A task without a priority is treated as unsorted, so it shows when unsorted is among the
    // selected ones.
    if (m_isPriorityFilterActive &&
        !m_selectedPriorities.contains(task.eisenhowerPriority().value_or(EisenhowerPriority::unsorted)))
        return false;
    // Selected source ids match only if they are spelled exactly as taskSourceIdentifier answers
    // them.
    if (m_isSourceFilterActive && !m_selectedSourceIDs.contains(taskSourceIdentifier(task))) return false;
    return true;
}
