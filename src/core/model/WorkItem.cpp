#include "core/model/WorkItem.h"

#include "platform/UserDefaults.h"

#include <QLocale>
#include <QMutex>

#include <cmath>
#include <limits>

namespace {

constexpr double secondsPerDay = 86400.0;

QMutex clockMutex;
std::function<QDateTime()>& clockFunction() {
    static std::function<QDateTime()> clock;
    return clock;
}

// Truncated toward zero; none when not finite or outside the 64-bit range.
std::optional<qint64> truncated(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < double(std::numeric_limits<qint64>::min()) || whole >= double(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(whole);
}

// Whole days of a duration; none for durations that cannot come from two real dates.
std::optional<qint64> wholeDays(double seconds) { return truncated(seconds / secondsPerDay); }

// A whole-number preference; a stored real counts by its whole part, any other type as absent.
qint64 wholeNumberPreference(const QString& key) {
    const UserDefaults& defaults = UserDefaults::standard();
    if (const auto integer = defaults.integerValue(key)) return *integer;
    if (const auto real = defaults.realValue(key)) return truncated(*real).value_or(0);
    return 0;
}

// Cut-off hour and minute from a "HH:mm:ss" text: the pieces between colons
// that read as decimal numbers, in order. Fewer than two means no cut-off.
std::optional<std::pair<int, int>> cutOffTime(const QString& text) {
    QList<int> numbers;
    for (const QString& piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.toInt(&ok, 10);
        if (ok) numbers.append(number);
    }
    if (numbers.size() < 2) return std::nullopt;
    return std::make_pair(numbers[0], numbers[1]);
}

}  // namespace

WorkItem::WorkItem() = default;
WorkItem::~WorkItem() = default;

QDateTime WorkItem::currentTime() {
    QMutexLocker lock(&clockMutex);
    const auto& clock = clockFunction();
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

void WorkItem::setClockForTesting(std::function<QDateTime()> clock) {
    QMutexLocker lock(&clockMutex);
    clockFunction() = std::move(clock);
}

bool WorkItem::isAging() const {
    const qint64 stored = wholeNumberPreference(QStringLiteral("workAgeWarningDays"));
    const qint64 threshold = stored > 0 ? stored : 7;
    const auto days = wholeDays(age());
    return days && *days > threshold;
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

QString WorkItem::formattedAge() const {
    const qint64 days = wholeDays(age()).value_or(0);
    if (days == 0) return QStringLiteral("Today");
    if (days == 1) return QStringLiteral("1 day");
    return QStringLiteral("%1 days").arg(days);
}

OptionalText WorkItem::formattedDueDate() const {
    const OptionalDate due = dueDate();
    if (!due) return std::nullopt;
    const QDateTime local = due->toLocalTime();
    if (local.date() == currentTime().toLocalTime().date()) return local.toString(QStringLiteral("HH:mm"));
    return QLocale().toString(local.date(), QLocale::ShortFormat);
}

bool WorkItem::isDueSoon() const {
    const OptionalDate due = dueDate();
    if (!due) return false;
    const QDate today = currentTime().toLocalTime().date();
    const QDateTime localDue = due->toLocalTime();
    const qint64 days = today.daysTo(localDue.date());
    if (days == 0) return true;

    const qint64 dueSoonDays = wholeNumberPreference(QStringLiteral("dueSoonDays"));
    const QString dueSoonTime =
        UserDefaults::standard().stringValue(QStringLiteral("dueSoonTime")).value_or(QStringLiteral("17:00:00"));
    if (days < 0 || days > dueSoonDays) return false;

    const auto cutOff = cutOffTime(dueSoonTime);
    if (!cutOff) return true;
    if (days < dueSoonDays) return true;
    const int hour = localDue.time().hour();
    const int minute = localDue.time().minute();
    return hour < cutOff->first || (hour == cutOff->first && minute <= cutOff->second);
}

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
