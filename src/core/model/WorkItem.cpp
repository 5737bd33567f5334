#include "core/model/WorkItem.h"

#include "core/services/Preferences.h"
#include "core/services/TaskHelper.h"
#include "platform/Clock.h"

#include <QMutex>

#include <cmath>
#include <limits>

namespace {

// Truncated toward zero; none when not finite or outside the 64-bit range.
std::optional<qint64> truncated(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < double(std::numeric_limits<qint64>::min()) || whole >= double(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(whole);
}

// The ageing threshold in days: the whole number stored when above 0, else
// the default. Any other value is ignored (and logged), as the card's
// age badge ignores it.
qint64 ageingThreshold() {
    return Preferences::workAgeWarningDays.positiveValue();
}

QMutex testClockMutex;
std::function<QDateTime()>& testClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

// The due-date helper asks this clock, so it sees the same "now" as the models.
class ModelClock : public Clock {
public:
    QDateTime now() const override { return WorkItem::currentTime(); }
};

TaskHelper modelTaskHelper() {
    static const ModelClock clock;
    return TaskHelper(nullptr, QLocale(), &clock);
}

}  // namespace

WorkItem::WorkItem() = default;

WorkItemFieldRelay& WorkItem::fieldRelay() {
    static WorkItemFieldRelay relay;
    return relay;
}
WorkItem::~WorkItem() = default;

QDateTime WorkItem::currentTime() {
    {
        QMutexLocker lock(&testClockMutex);
        if (const auto& clock = testClock()) return clock();
    }
    return Clock::shared().now();
}

void WorkItem::setClockForTesting(std::function<QDateTime()> clock) {
    QMutexLocker lock(&testClockMutex);
    testClock() = std::move(clock);
}

bool WorkItem::isAging() const {
    // An age that cannot come from two real dates never counts as ageing.
    const auto days = truncated(age() / 86400.0);
    return days && *days > ageingThreshold();
}

OptionalText WorkItem::projectName() const {
    const ProjectPtr p = project();
    return p ? OptionalText(p->name()) : std::nullopt;
}

OptionalText WorkItem::projectID() const {
    const ProjectPtr p = project();
    return p ? OptionalText(p->id()) : std::nullopt;
}

OptionalText WorkItem::tagName() const {
    const TagPtr t = tag();
    return t ? OptionalText(t->name()) : std::nullopt;
}

OptionalText WorkItem::tagID() const {
    const TagPtr t = tag();
    return t ? OptionalText(t->id()) : std::nullopt;
}

QString WorkItem::formattedAge() const { return humanReadableAge(age()); }

OptionalText WorkItem::formattedDueDate() const {
    const OptionalDate due = dueDate();
    if (!due) return std::nullopt;
    return modelTaskHelper().formattedDueString(*due);
}

bool WorkItem::isDueSoon() const { return modelTaskHelper().isDueSoon(dueDate()); }

Status WorkItem::status() const {
    if (isOverdue()) return Status::overdue;
    if (isBlocked()) return Status::blocked;
    if (isComplete()) return Status::completed;
    const OptionalDate defer = deferDate();
    if (defer && *defer > currentTime()) return Status::deferred;
    return Status::active;
}

bool WorkItem::hasSameIdentity(const WorkItem& other) const {
    return id() == other.id() && isBlocked() == other.isBlocked() && blockReason() == other.blockReason();
}

size_t WorkItem::identityHash(size_t seed) const {
    const OptionalText reason = blockReason();
    return qHashMulti(seed, id(), isBlocked(), reason.has_value(), reason.value_or(QString()));
}
