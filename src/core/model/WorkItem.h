#pragma once

#include "core/model/EisenhowerPriority.h"
#include "core/model/Project.h"
#include "core/model/RepeatFrequency.h"
#include "core/model/Status.h"
#include "core/model/Tag.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class WorkItem;

// Tells of a field written on any followed task (see WorkItem::follow()), so
// a list of thousands of cards follows its tasks through one connection
// rather than one per task.
class WorkItemFieldRelay : public QObject {
    Q_OBJECT
signals:
    // After the task's own fieldChanged; `taskId` is its id when written.
    // Delivered across threads, `task` may be gone: compare it, never read it.
    void fieldChanged(WorkItem* task, const QString& taskId);
};

using OptionalDate = std::optional<QDateTime>;
using OptionalText = std::optional<QString>;

// A task on the board, whatever its source. The board keeps tasks as
// WorkItemPtr and reads them through this interface; it looks at the concrete
// class (BaseWorkItem, PlainTextWorkItem, OmniFocusTask, ReminderWorkItem)
// only to write source-specific fields or to reach the task's source.
//
// Ownership: task models (and Project, Tag) are parentless QObjects shared by
// std::shared_ptr between the board's lists and the views; the last owner
// deletes them. Never give one a QObject parent and never deleteLater() it;
// observers that must not keep a task alive hold a std::weak_ptr or QPointer.
//
// Observation: every write of a field emits that field's own signal (even
// when the value is unchanged) followed by fieldChanged(field), so a view can
// follow one field or all of them with one connection. Nothing persists the
// models: plain-text tasks are stored by the board database, the others live
// in their own applications.
//
// Dates are instants (QDateTime, UTC or with an offset); durations are
// seconds as double.
class WorkItem : public QObject {
    Q_OBJECT
public:
    // Every observed field of the four task models (some exist on one class only).
    enum class Field {
        id, name, creationDate, deferDate, dueDate, completionDate, modificationDate, note, project, tag,
        isComplete, isFlagged, isBlocked, blockReason, eisenhowerPriority, hashtags, originalText,
        reminderPriority, listName, reminderID, isRepeating, repeatPattern, repeatFrequency, repeatInterval
    };
    Q_ENUM(Field)

    ~WorkItem() override;

    // Unique task id; its form tells the source: "plaintext-<UUID>",
    // "reminder_<identifier>", the bare OmniFocus id, or "task-<n>".
    virtual QString id() const = 0;
    virtual void setId(const QString& id) = 0;
    virtual QString name() const = 0;
    virtual void setName(const QString& name) = 0;
    virtual QDateTime creationDate() const = 0;
    virtual void setCreationDate(const QDateTime& date) = 0;
    virtual OptionalDate deferDate() const = 0;
    virtual void setDeferDate(const OptionalDate& date) = 0;
    virtual OptionalDate dueDate() const = 0;
    virtual void setDueDate(const OptionalDate& date) = 0;
    virtual OptionalDate completionDate() const = 0;
    virtual void setCompletionDate(const OptionalDate& date) = 0;
    virtual OptionalDate modificationDate() const = 0;
    virtual void setModificationDate(const OptionalDate& date) = 0;
    virtual OptionalText note() const = 0;
    virtual void setNote(const OptionalText& note) = 0;
    virtual ProjectPtr project() const = 0;
    virtual void setProject(const ProjectPtr& project) = 0;
    virtual TagPtr tag() const = 0;
    virtual void setTag(const TagPtr& tag) = 0;
    virtual bool isComplete() const = 0;
    virtual void setIsComplete(bool complete) = 0;
    virtual bool isFlagged() const = 0;
    virtual void setIsFlagged(bool flagged) = 0;
    virtual bool isBlocked() const = 0;
    virtual void setIsBlocked(bool blocked) = 0;
    virtual OptionalText blockReason() const = 0;
    virtual void setBlockReason(const OptionalText& reason) = 0;
    virtual std::optional<EisenhowerPriority> eisenhowerPriority() const = 0;
    virtual void setEisenhowerPriority(std::optional<EisenhowerPriority> priority) = 0;

    // The due date has passed (to the instant) and the task is not completed.
    virtual bool isOverdue() const = 0;
    // Seconds the task has existed; negative for a creation date in the future.
    virtual double age() const = 0;
    // Seconds from start (creation, or a later defer date) to completion;
    // absent without a completion date.
    virtual std::optional<double> leadTime() const = 0;
    // Opens the task in its source application; absent for tasks kept here.
    virtual std::optional<QUrl> appSpecificLink() const = 0;
    virtual bool isRepeating() const = 0;
    virtual OptionalText repeatPattern() const = 0;
    virtual std::optional<RepeatFrequency> repeatFrequency() const = 0;
    virtual std::optional<qint64> repeatInterval() const = 0;

    virtual QString debugDescription() const = 0;

    // Older in whole days than "workAgeWarningDays" (7 when not above 0).
    bool isAging() const;
    OptionalText projectName() const;
    OptionalText projectID() const;
    OptionalText tagName() const;
    OptionalText tagID() const;

    // The age as "Today", "1 day" or "n days".
    QString formattedAge() const;
    // "HH:mm" for a due date today, else the locale's short date; absent
    // without a due date. The card's due-date helper writes it (TaskHelper).
    OptionalText formattedDueDate() const;
    // Due today, or within "dueSoonDays" days (up to "dueSoonTime" on the
    // last one): the due-date helper's rule under the current preferences.
    bool isDueSoon() const;
    // What the task-information view shows: overdue, blocked, completed,
    // deferred (defer date still ahead) or active, first match wins.
    Status status() const;

    // Task equality: the same id, blocked flag and block reason (an absent
    // reason differs from an empty one). Everything else is ignored.
    bool hasSameIdentity(const WorkItem& other) const;
    size_t identityHash(size_t seed = 0) const;

    // The current time for age, overdue and due-soon rules: the shared
    // Clock, which tests replace with a fake one.
    static QDateTime currentTime();
    // Tests that only need the task models' "now" may set a function instead;
    // while set it wins over the shared Clock. An empty function clears it.
    static void setClockForTesting(std::function<QDateTime()> clock);

    // The relay that tells of every field written on a followed task. A task
    // is followed while follow() calls outnumber unfollow() calls; the relay
    // hears nothing of the others.
    static WorkItemFieldRelay& fieldRelay();
    void follow() const { m_followers.fetch_add(1, std::memory_order_relaxed); }
    void unfollow() const { m_followers.fetch_sub(1, std::memory_order_relaxed); }

signals:
    void idChanged();
    void nameChanged();
    void creationDateChanged();
    void deferDateChanged();
    void dueDateChanged();
    void completionDateChanged();
    void modificationDateChanged();
    void noteChanged();
    void projectChanged();
    void tagChanged();
    void isCompleteChanged();
    void isFlaggedChanged();
    void isBlockedChanged();
    void blockReasonChanged();
    void eisenhowerPriorityChanged();
    void isRepeatingChanged();
    void repeatPatternChanged();
    void repeatFrequencyChanged();
    void repeatIntervalChanged();
    // After every field signal, including those of class-specific fields.
    void fieldChanged(WorkItem::Field field);

protected:
    WorkItem();

    // Stores a field and tells its observers: the field's own signal, then fieldChanged.
    template <typename Self, typename Value>
    void writeField(Value& member, std::type_identity_t<Value> value, void (Self::*changed)(), Field field) {
        member = std::move(value);
        (static_cast<Self*>(this)->*changed)();
        emit fieldChanged(field);
        if (m_followers.load(std::memory_order_relaxed) > 0)
            emit fieldRelay().fieldChanged(this, id());
    }

private:
    mutable std::atomic<int> m_followers{0};
};

using WorkItemPtr = std::shared_ptr<WorkItem>;
Q_DECLARE_METATYPE(WorkItemPtr)

// Equality and hashing of task models of one class follow hasSameIdentity().
template <typename T>
    requires std::derived_from<T, WorkItem>
bool operator==(const T& a, const T& b) {
    return a.hasSameIdentity(b);
}

template <typename T>
    requires std::derived_from<T, WorkItem>
size_t qHash(const T& item, size_t seed = 0) {
    return item.identityHash(seed);
}
