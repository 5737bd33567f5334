/*
 * Holds the field values the task models share and answers the date rules computed from them. The
 * setters pass through WorkItem::writeField, which stores the value before it emits the field's
 * own signal, then fieldChanged, then the relay's signal if the task is followed. Age and overdue
 * state are worked out on each call from WorkItem::currentTime(), so a clock set for testing
 * reaches them too. A process-wide counter sits beside the class, and setIsComplete advances it.
 */
#include "core/model/StoredWorkItem.h"

#include "core/model/CompletionRevision.h"
#include "core/model/MainThreadAffinity.h"

#include <atomic>

namespace completion_revision {
namespace {
std::atomic<quint64> revision{0};
}
// The acquire load pairs with the release half of advance(): a thread that sees a new count also
// sees what the advancing thread wrote before it.
quint64 current() { return revision.load(std::memory_order_acquire); }
void advance() { revision.fetch_add(1, std::memory_order_acq_rel); }
}  // namespace completion_revision

// Fills the members directly, so construction emits no field signals. An absent modification date
// is stored as absent here, and the task starts as not repeating until setRecurrenceInfo() runs.
StoredWorkItem::StoredWorkItem(CommonFields fields)
    : m_id(std::move(fields.id)),
      m_name(std::move(fields.name)),
      m_creationDate(fields.creationDate),
      m_deferDate(fields.deferDate),
      m_dueDate(fields.dueDate),
      m_completionDate(fields.completionDate),
      m_modificationDate(fields.modificationDate),
      m_note(std::move(fields.note)),
      m_project(std::move(fields.project)),
      m_tag(std::move(fields.tag)),
      m_isFlagged(fields.isFlagged),
      m_isComplete(fields.isComplete),
      m_isBlocked(fields.isBlocked),
      m_blockReason(std::move(fields.blockReason)),
      m_eisenhowerPriority(fields.eisenhowerPriority) {
    moveToApplicationThread(this);
}

// The member is stored before the relay reads id(), so followers are told the new id, not the old
// one.
void StoredWorkItem::setId(const QString& id) { writeField(m_id, id, &WorkItem::idChanged, Field::id); }
void StoredWorkItem::setName(const QString& name) { writeField(m_name, name, &WorkItem::nameChanged, Field::name); }
void StoredWorkItem::setCreationDate(const QDateTime& date) {
    writeField(m_creationDate, date, &WorkItem::creationDateChanged, Field::creationDate);
}
void StoredWorkItem::setDeferDate(const OptionalDate& date) {
    writeField(m_deferDate, date, &WorkItem::deferDateChanged, Field::deferDate);
}
void StoredWorkItem::setDueDate(const OptionalDate& date) {
    writeField(m_dueDate, date, &WorkItem::dueDateChanged, Field::dueDate);
}
// Independent of the completion flag: this does not set m_isComplete, and setIsComplete() does not
// fill in a date. A caller that wants both must write both.
void StoredWorkItem::setCompletionDate(const OptionalDate& date) {
    writeField(m_completionDate, date, &WorkItem::completionDateChanged, Field::completionDate);
}
void StoredWorkItem::setModificationDate(const OptionalDate& date) {
    writeField(m_modificationDate, date, &WorkItem::modificationDateChanged, Field::modificationDate);
}
void StoredWorkItem::setNote(const OptionalText& note) { writeField(m_note, note, &WorkItem::noteChanged, Field::note); }
void StoredWorkItem::setProject(const ProjectPtr& project) {
    writeField(m_project, project, &WorkItem::projectChanged, Field::project);
}
// Tells of a different tag being assigned. Renaming the shared Tag emits its own nameChanged, not
// tagChanged here.
void StoredWorkItem::setTag(const TagPtr& tag) { writeField(m_tag, tag, &WorkItem::tagChanged, Field::tag); }
void StoredWorkItem::setIsComplete(bool complete) {
    // Advanced before the write, so slots called directly by the signals below already read the
    // new count. Writing the value the flag already has counts as well.
    completion_revision::advance();
    writeField(m_isComplete, complete, &WorkItem::isCompleteChanged, Field::isComplete);
}
void StoredWorkItem::setIsFlagged(bool flagged) {
    writeField(m_isFlagged, flagged, &WorkItem::isFlaggedChanged, Field::isFlagged);
}
// The flag, the id and the block reason make up the task's identity, so writing one of them can
// change its equality and hash.
void StoredWorkItem::setIsBlocked(bool blocked) {
    writeField(m_isBlocked, blocked, &WorkItem::isBlockedChanged, Field::isBlocked);
}
void StoredWorkItem::setBlockReason(const OptionalText& reason) {
    writeField(m_blockReason, reason, &WorkItem::blockReasonChanged, Field::blockReason);
}
void StoredWorkItem::setEisenhowerPriority(std::optional<EisenhowerPriority> priority) {
    writeField(m_eisenhowerPriority, priority, &WorkItem::eisenhowerPriorityChanged, Field::eisenhowerPriority);
}

void StoredWorkItem::setRecurrenceInfo(std::optional<RepeatFrequency> frequency, std::optional<qint64> interval,
                                       const OptionalText& pattern) {
    // Observers called directly by this first signal still read the previous frequency, interval
    // and pattern; all four values agree only once the last write is stored.
    writeField(m_isRepeating, true, &WorkItem::isRepeatingChanged, Field::isRepeating);
    writeField(m_repeatFrequency, frequency, &WorkItem::repeatFrequencyChanged, Field::repeatFrequency);
    writeField(m_repeatInterval, interval, &WorkItem::repeatIntervalChanged, Field::repeatInterval);
    writeField(m_repeatPattern, pattern, &WorkItem::repeatPatternChanged, Field::repeatPattern);
}

double StoredWorkItem::secondsSince(const QDateTime& start) const {
    // Dividing as double keeps the fraction: 1500 ms gives 1.5. A start in the future gives a
    // negative result.
    return double(start.msecsTo(currentTime())) / 1000.0;
}

bool StoredWorkItem::isOverdue() const {
    if (!m_dueDate || m_isComplete) return false;
    // Strictly later: at the very instant of the due date the task is not yet overdue.
    return currentTime() > *m_dueDate;
}

double StoredWorkItem::age() const { return secondsSince(m_creationDate); }

std::optional<double> StoredWorkItem::leadTime() const {
    if (!m_completionDate) return std::nullopt;
    // Time spent deferred does not count. Created on 1 January, deferred to 3 January and
    // completed on 5 January, all at the same UTC time, gives 172800 seconds, not 345600. A defer
    // date before creation is ignored.
    const QDateTime start = (m_deferDate && *m_deferDate > m_creationDate) ? *m_deferDate : m_creationDate;
    return double(start.msecsTo(*m_completionDate)) / 1000.0;
}

QString StoredWorkItem::standardDateDescription(const QDateTime& date) {
    // The fixed "+0000" is true only because of toUTC(): 14:30 at +02:00 is written as 12:30:00
    // +0000.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString StoredWorkItem::debugDateText(const OptionalDate& date) {
    return date ? date->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("nil");
}

QString StoredWorkItem::debugText(const QString& typeName, const QString& afterName,
                                  const QString& beforeClose) const {
    const QString quote = QStringLiteral("\"");
    const QString project = m_project ? quote + m_project->name() + quote : QStringLiteral("??");
    const QString reason = m_blockReason ? quote + *m_blockReason + quote : QStringLiteral("nil");
    // No separator is added around afterName or beforeClose, so non-empty text passed there must
    // bring its own leading comma and space.
    return typeName + QStringLiteral("(id: ") + m_id + QStringLiteral(", name: \"") + m_name + quote + afterName +
           QStringLiteral(", creationDate: ") + standardDateDescription(m_creationDate) +
           QStringLiteral(", dueDate: \"") + debugDateText(m_dueDate) + QStringLiteral("\", deferDate: \"") +
           debugDateText(m_deferDate) + QStringLiteral("\", project: ") + project +
           QStringLiteral(", isBlocked: ") + (m_isBlocked ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", blockReason: ") + reason + beforeClose + QStringLiteral(")");
}
