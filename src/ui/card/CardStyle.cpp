/*
 * Turns a task's state into the colours, widths, symbols and texts of its card. The functions keep
 * nothing between calls: the time, palette and TaskHelper come in as arguments where a rule needs
 * them, while the age threshold is read from Preferences and some words from StringTables. Where
 * several conditions can hold at once, the tests run in order of precedence and the first match
 * decides, so reordering them changes what a card shows.
 */
#include "ui/card/CardStyle.h"

#include "core/model/OmniFocusTask.h"
#include "core/model/ReminderWorkItem.h"
#include "core/model/WorkItem.h"
#include "core/services/Preferences.h"
#include "core/services/TaskHelper.h"
#include "platform/StringTables.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace CardStyle {

namespace {

const QString styleTable = QStringLiteral("KanbanCard");

// Drops the fraction of a day: 172799 seconds give 1 and 172800 give 2. Results beyond the range
// of qint64 are held at its limits.
qint64 wholeDays(double seconds) {
    const double days = std::trunc(seconds / 86400.0);
    // Has to come before the casts: NaN fails both range comparisons below, and converting it to
    // an integer is undefined.
    if (!std::isfinite(days)) return 0;
    // The largest qint64 rounds up to 2^63 as a double, a value that no longer fits, so equality
    // must be caught here too.
    if (days >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    if (days <= double(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
    return qint64(days);
}

// The medium date style: day, abbreviated month and year in the locale's words.
QString mediumDate(const QDateTime& date) {
    return QLocale().toString(date.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

}  // namespace

// ---- frame

QColor backgroundColor(const WorkItem& task, const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    return task.isComplete() ? withAlpha(base, 0.5) : base;
}

QColor borderColor(const WorkItem& task, const QPalette& palette) {
    // Completion is tested before the flag, so finishing a flagged task removes its orange
    // outline.
    if (task.isComplete()) return palette.color(QPalette::Base);
    if (task.isFlagged()) return withAlpha(orange(), 0.8);
    return palette.color(QPalette::Base);
}

double borderWidth(const WorkItem& task, const QDateTime& now, const TaskHelper& helper) {
    // Stands before the completion test, so a task that is both blocked and complete keeps the
    // width of 2.
    if (task.isBlocked()) return 2.0;
    if (task.isComplete()) return 0.0;
    if (task.isFlagged()) return 2.0;
    const auto due = task.dueDate();
    if (!due) return 0.0;
    const bool overdue = *due < now;
    if (overdue || helper.isDueSoon(due)) return 2.0;
    return 0.0;
}

// ---- status icon

bool hasReasonDot(const WorkItem& task) {
    const auto reason = task.blockReason();
    // A reason counts only while the task is blocked. The callers below rely on a true result
    // before they dereference `blockReason()`.
    return task.isBlocked() && reason && !reason->isEmpty();
}

QString statusTooltip(const WorkItem& task) {
    if (!task.isBlocked()) return {};
    if (hasReasonDot(task)) return QStringLiteral("Blocked: ") + *task.blockReason();
    return QStringLiteral("Blocked task. Click to see or add reason.");
}

// Speaks one state only, the first that applies: blocked, overdue, aging, then a reminder's
// priority or the flag. A blocked task that is also overdue is announced as blocked.
QString statusAccessibilityLabel(const WorkItem& task, const QDateTime& now) {
    if (task.isBlocked())
        return hasReasonDot(task) ? QStringLiteral("Blocked: ") + *task.blockReason() : QStringLiteral("Blocked task");
    const auto due = task.dueDate();
    if (!task.isComplete() && due && *due < now) return QStringLiteral("Overdue");
    if (task.isAging()) return QStringLiteral("Aging task");
    if (const auto* reminder = qobject_cast<const ReminderWorkItem*>(&task)) {
        const qint64 p = reminder->reminderPriority();
        // Lower numbers are more urgent: 1 to 4 is high, 5 and 6 medium, 7 to 9 low. Any other
        // value, 0 included, gives "Info".
        if (p >= 1 && p <= 4) return QStringLiteral("High Priority");
        if (p == 5 || p == 6) return QStringLiteral("Medium Priority");
        if (p >= 7 && p <= 9) return QStringLiteral("Low Priority");
        // Every path for a reminder returns within this branch, so the flag test below is never
        // reached for one.
        return QStringLiteral("Info");
    }
    if (task.isFlagged()) return QStringLiteral("Flagged");
    return QStringLiteral("Info");
}

// ---- due date

DueState dueState(const QDateTime& dueDate, bool completed, const QDateTime& now, const TaskHelper& helper) {
    if (completed) return DueState::completed;
    if (dueDate < now) return DueState::overdue;
    if (helper.isDueSoon(dueDate)) return DueState::dueSoon;
    return DueState::future;
}

QString dueSymbol(DueState state) {
    return state == DueState::overdue || state == DueState::dueSoon ? QStringLiteral("calendar.badge.clock") : QString();
}

QColor dueBackground(DueState state, const QPalette& palette) {
    switch (state) {
    case DueState::overdue: return withAlpha(red(), 0.2);
    case DueState::dueSoon: return withAlpha(yellow(), 0.2);
    // Listed by name instead of under a default label, so that a compiler that checks enum
    // switches can point here when a state is added.
    case DueState::completed:
    case DueState::future: break;
    }
    return palette.color(QPalette::Base);
}

QString dueHint(DueState state) {
    switch (state) {
    case DueState::completed: return QStringLiteral("Task is completed");
    case DueState::overdue: return QStringLiteral("Task is overdue");
    case DueState::dueSoon: return QStringLiteral("Task is due soon");
    case DueState::future: break;
    }
    return QStringLiteral("Task has future due date");
}

QString dueLabel(const QString& dueText) { return QStringLiteral("Due ") + dueText; }

// ---- age and lead time

qint64 workAgeWarningDays() {
    return Preferences::workAgeWarningDays.positiveValue();
}

// The comparison works on whole days. With a limit of 7, an age of 7.9 days counts as 7 and is not
// ageing; 8 days is.
bool isAgeing(double ageSeconds, qint64 warningDays) { return wholeDays(ageSeconds) > warningDays; }

QString ageTooltip(double ageSeconds, const QDateTime& created) {
    // Both texts go into a single `arg` call, which fills the places in one pass, so a "%" in the
    // first text cannot be taken for a place marker.
    return QStringLiteral("Task is %1 old (created on %2)").arg(humanReadableAge(ageSeconds), mediumDate(created));
}
QString ageLabel(double ageSeconds) { return QStringLiteral("Task age: ") + humanReadableAge(ageSeconds); }
QString ageHint(double ageSeconds) {
    return QStringLiteral("Task was created ") + humanReadableAge(ageSeconds) + QStringLiteral(" ago");
}
QString leadTimeTooltip(double leadSeconds, const QDateTime& completed) {
    return QStringLiteral("Task took %1 to complete (completed on %2)")
        .arg(humanReadableAge(leadSeconds), mediumDate(completed));
}
QString leadTimeLabel(double leadSeconds) { return QStringLiteral("Lead time: ") + humanReadableAge(leadSeconds); }
QString leadTimeHint(double leadSeconds) {
    return QStringLiteral("Task took ") + humanReadableAge(leadSeconds) + QStringLiteral(" to complete");
}

// ---- recurring indicator

QString recurringSymbol(const WorkItem& task) {
    const auto frequency = task.repeatFrequency();
    // A task may repeat without a known frequency; the plain arrow then stands for repetition in
    // general.
    if (!frequency) return QStringLiteral("arrow.clockwise");
    switch (*frequency) {
    case RepeatFrequency::daily: return QStringLiteral("clock.arrow.2.circlepath");
    case RepeatFrequency::weekly: return QStringLiteral("calendar.badge.clock");
    case RepeatFrequency::monthly: return QStringLiteral("calendar.circle");
    case RepeatFrequency::yearly: return QStringLiteral("calendar.badge.clock");
    case RepeatFrequency::custom: return QStringLiteral("arrow.triangle.2.circlepath");
    }
    return QStringLiteral("arrow.clockwise");
}

std::optional<qint64> recurringNumber(const WorkItem& task, double zoom, bool hovered) {
    const auto interval = task.repeatInterval();
    // `interval` is checked for presence before it is read, so the order of the tests matters. An
    // interval of 3 at zoom 0.8 appears only while hovered; an interval of 1 is never shown.
    if (!(hovered || zoom >= 1.0) || !interval || *interval < 2) return std::nullopt;
    return interval;
}

// Prefers the task's own pattern text, then a description made from frequency and interval, which
// needs both, and last a general phrase.
QString recurringTooltip(const WorkItem& task) {
    if (const auto pattern = task.repeatPattern()) return *pattern;
    const auto frequency = task.repeatFrequency();
    const auto interval = task.repeatInterval();
    if (frequency && interval) return detailedDescription(*frequency, *interval);
    return QStringLiteral("Recurring task");
}

QString recurringLabel(const WorkItem& task) {
    if (const auto pattern = task.repeatPattern()) return QStringLiteral("Recurring: ") + *pattern;
    return QStringLiteral("Recurring task");
}

// Without both a frequency and an interval the sentence ends in "regularly". The pattern text is
// not used here, unlike in the tooltip and label.
QString recurringHint(const WorkItem& task) {
    const auto frequency = task.repeatFrequency();
    const auto interval = task.repeatInterval();
    QString words;
    if (!frequency || !interval) {
        words = QStringLiteral("regularly");
    } else if (*frequency == RepeatFrequency::custom) {
        words = QStringLiteral("with custom pattern");
    } else {
        static const char* const single[] = {"daily", "weekly", "monthly", "yearly"};
        static const char* const units[] = {" days", " weeks", " months", " years"};
        // The enumerator's value is the index into both tables, so daily to yearly must keep the
        // values 0 to 3 in this order. Weekly with interval 1 gives "weekly", and with interval 3
        // "every 3 weeks".
        const int i = int(*frequency);
        words = *interval == 1 ? QString::fromLatin1(single[i])
                               : QStringLiteral("every ") + QString::number(*interval) + QLatin1String(units[i]);
    }
    return QStringLiteral("Shows that this task repeats ") + words;
}

// ---- chips

bool chipsAreLinks(const WorkItem& task) { return qobject_cast<const OmniFocusTask*>(&task) != nullptr; }

QUrl projectLink(const QString& projectId) {
    // The id is encoded before it joins the address, so a reserved character stays part of the id:
    // "a/b" becomes "a%2Fb" and adds no path level. Strict parsing yields an invalid URL for
    // malformed input instead of repairing it.
    return QUrl::fromEncoded(QByteArrayLiteral("omnifocus:///task/") + QUrl::toPercentEncoding(projectId),
                             QUrl::StrictMode);
}

QUrl tagLink(const QString& tagId) {
    return QUrl::fromEncoded(QByteArrayLiteral("omnifocus:///tag/") + QUrl::toPercentEncoding(tagId), QUrl::StrictMode);
}

QString projectTooltip(const QString& name) { return QStringLiteral("Open project '") + name + QStringLiteral("' in OmniFocus"); }
QString projectLabel(const QString& name) { return QStringLiteral("Project: ") + name; }
QString projectHint() { return QStringLiteral("Double tap to open this project in OmniFocus"); }
QString tagTooltip(const QString& name) { return QStringLiteral("Open tag '") + name + QStringLiteral("' in OmniFocus"); }
QString tagLabel(const QString& name) { return QStringLiteral("Tag: ") + name; }
QString tagHint() { return QStringLiteral("Double tap to open this tag in OmniFocus"); }

// ---- blocked row

QString blockedRowText(const WorkItem& task) { return task.blockReason().value_or(QStringLiteral("Blocked")); }

// The leading word comes from the string table, while the reason follows as the task holds it.
QString blockedRowLabel(const WorkItem& task) {
    return StringTables::shared().string(QStringLiteral("accessibility.component.blocked"), styleTable) +
           QStringLiteral(": ") + blockedRowText(task);
}

QString blockedRowHint() { return QStringLiteral("Press Return to edit block reason"); }

// ---- note

QString noteLabel() { return StringTables::shared().string(QStringLiteral("note.label"), styleTable); }
QString noteHint() { return StringTables::shared().string(QStringLiteral("note.hint"), styleTable); }

}  // namespace CardStyle
