#pragma once

// What the iCalendar fuzz programs check of a reminder file: the two edits
// the reminders store makes of a file as it stands (a completion alone, then
// every field at once), each read back as the reminder it was meant to be.

#include "core/sources/reminders/Reminder.h"
#include "core/sources/reminders/VtodoFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

// Inline, so a program that uses only some of them leaves the rest unwarned.
namespace {

// A failed check names itself, then ends the run as a crash.
#define check(condition) \
    ((condition) ? void() : (std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__), std::abort()))

// A fixed moment for every write, so a run can be repeated.
inline const QDateTime& now() {
    static const QDateTime moment(QDate(2026, 3, 29), QTime(1, 30, 15), QTimeZone::utc());
    return moment;
}

// The fields a store reads from a file; the modification date is left out,
// since every write moves it on.
inline bool sameReminder(const Reminder& a, const Reminder& b) {
    return a.calendarItemIdentifier == b.calendarItemIdentifier && a.title == b.title && a.notes == b.notes &&
           a.priority == b.priority && a.isCompleted == b.isCompleted && a.completionDate == b.completionDate &&
           a.creationDate == b.creationDate && a.dueDateComponents == b.dueDateComponents &&
           a.recurrenceRules == b.recurrenceRules;
}

inline std::string describe(const Reminder& r) {
    auto text = [](const std::optional<QString>& t) {
        if (!t) return QStringLiteral("none");
        QString shown;
        for (const QChar c : *t) {
            shown += c.isPrint() && c != QLatin1Char('\\') ? QString(c)
                                                          : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
        return QStringLiteral("\"%1\"").arg(shown);
    };
    auto date = [](const std::optional<QDateTime>& d) { return d ? d->toUTC().toString(Qt::ISODate) : QStringLiteral("none"); };
    QString due = QStringLiteral("none");
    if (const auto& d = r.dueDateComponents) {
        due = QStringLiteral("%1-%2-%3 %4:%5:%6 %7 %8")
                  .arg(QString::number(d->year), QString::number(d->month), QString::number(d->day),
                       d->hour ? QString::number(*d->hour) : QStringLiteral("-"),
                       d->minute ? QString::number(*d->minute) : QStringLiteral("-"),
                       d->second ? QString::number(*d->second) : QStringLiteral("-"),
                       d->timeZoneId ? QString::fromUtf8(*d->timeZoneId) : QStringLiteral("local"),
                       d->hasCalendar ? QStringLiteral("calendar") : QStringLiteral("no calendar"));
    }
    QString rules;
    for (const auto& rule : r.recurrenceRules) rules += QStringLiteral("%1/%2 ").arg(QString::number(rule.frequency), QString::number(rule.interval));
    return QStringLiteral("uid %1 title %2 notes %3 priority %4 completed %5 at %6 created %7 due %8 rules %9")
        .arg(text(r.calendarItemIdentifier), text(r.title), text(r.notes), QString::number(r.priority),
             r.isCompleted ? QStringLiteral("yes") : QStringLiteral("no"), date(r.completionDate), date(r.creationDate),
             due, rules)
        .toStdString();
}

// Checks two reminders are the same; when not, shows both.
#define checkSame(a, b)                                                                                   \
    do {                                                                                                  \
        if (!sameReminder(a, b)) {                                                                        \
            std::fprintf(stderr, "read back: %s\nexpected:  %s\n", describe(a).c_str(), describe(b).c_str()); \
            check(sameReminder(a, b));                                                                    \
        }                                                                                                 \
    } while (false)

// The due date a write is expected to read back as: the components written
// (a time of day with all its parts), or none when they named no calendar.
inline std::optional<Reminder::DueComponents> writtenDue(std::optional<Reminder::DueComponents> due) {
    if (!due || !due->hasCalendar) return std::nullopt;
    if (!due->hour) {
        due->minute.reset();
        due->second.reset();
        due->timeZoneId.reset();
    } else {
        due->minute = due->minute.value_or(0);
        due->second = due->second.value_or(0);
    }
    return due;
}

inline Reminder edited(const Reminder& read, const QByteArray& file) {
    Reminder changed = read;
    // Texts from the file itself, so the writer meets every character the
    // reader lets through; swapped so both texts change.
    changed.title = read.notes ? read.notes : std::optional<QString>(QStringLiteral("Renamed, with; special \\ characters"));
    changed.notes = read.title ? std::optional<QString>(*read.title + QStringLiteral("\nsecond line")) : std::nullopt;
    changed.priority = read.priority % 9 + 1;
    changed.isCompleted = !read.isCompleted;
    changed.completionDate = changed.isCompleted ? std::optional<QDateTime>(now().addDays(-1)) : std::nullopt;
    if (read.dueDateComponents) {
        changed.dueDateComponents.reset();
    } else {
        // A due date in a zone the reader knows, at a time taken from the size
        // of the file so runs try different ones.
        Reminder::DueComponents due;
        due.year = 2026;
        due.month = 3;
        due.day = 29;
        due.hour = int(file.size() % 24);
        due.minute = int(file.size() % 60);
        due.timeZoneId = QByteArrayLiteral("Europe/Berlin");
        changed.dueDateComponents = due;
    }
    return changed;
}

inline Reminder toggled(const Reminder& read) {
    Reminder changed = read;
    changed.isCompleted = !read.isCompleted;
    changed.completionDate = changed.isCompleted ? std::optional<QDateTime>(now()) : std::nullopt;
    return changed;
}

// Writes `changed` over `file` and checks the result reads as `changed`. An
// edit may be refused, with a reason, only where the file's own layout is
// odd: every edit of a file this program wrote must go through.
inline void checkEdit(const QByteArray& file, const Reminder& read, int sequence, Reminder changed, bool mayRefuse) {
    QString problem;
    const QByteArray written = VtodoFile::applyChanges(file, read, changed, now(), &problem);
    if (written.isEmpty()) {
        if (!mayRefuse) {
            std::fprintf(stderr, "refused: %s\nfile:\n%s\nchanged to: %s\n", qPrintable(problem), file.constData(),
                         describe(changed).c_str());
        }
        check(mayRefuse && !problem.isEmpty());
        return;
    }
    const VtodoFile::ReadResult again = VtodoFile::read(written);
    check(again.reminder.has_value());
    changed.dueDateComponents = writtenDue(changed.dueDateComponents);
    changed.priority = std::clamp(changed.priority, 0, 9);
    checkSame(*again.reminder, changed);
    check(again.reminder->lastModifiedDate == now());
    check(again.sequence == (sequence < std::numeric_limits<int>::max() ? sequence + 1 : sequence));
}

// The seeds that are files as real programs write them (todoman, other
// clients' folded lines, byte-order marks and time-zone blocks), from the
// corpus folder: every edit of them must succeed.
inline QList<QByteArray> producerSeeds() {
    QList<QByteArray> files;
    const QDir corpus(QStringLiteral(BREVANT_FUZZ_CORPUS_DIR "/fuzz_icalendar"));
    for (const QString& name : corpus.entryList({QStringLiteral("producer-*.ics")}, QDir::Files, QDir::Name)) {
        QFile file(corpus.filePath(name));
        check(file.open(QIODevice::ReadOnly));
        files.append(file.readAll());
    }
    check(!files.isEmpty());
    return files;
}

}  // namespace
