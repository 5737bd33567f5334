// Feeds arbitrary bytes to the reminder-file reader, as the reminders store
// would read them from a list folder, and writes the reminder back the two
// ways the store does: an edit of the file as it stands (a completion alone,
// then every field at once) and a new file for a reminder. Besides crashes it
// checks that every file written reads again as the same reminder, with the
// changed fields changed and nothing else; and that a file the reader turns
// down is never rewritten.
#include "core/sources/reminders/Reminder.h"
#include "core/sources/reminders/VtodoFile.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

// A failed check names itself, then ends the run as a crash.
#define check(condition) \
    ((condition) ? void() : (std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__), std::abort()))

// A fixed moment for every write, so a run can be repeated.
const QDateTime& now() {
    static const QDateTime moment(QDate(2026, 3, 29), QTime(1, 30, 15), QTimeZone::utc());
    return moment;
}

// The fields a store reads from a file; the modification date is left out,
// since every write moves it on.
bool sameReminder(const Reminder& a, const Reminder& b) {
    return a.calendarItemIdentifier == b.calendarItemIdentifier && a.title == b.title && a.notes == b.notes &&
           a.priority == b.priority && a.isCompleted == b.isCompleted && a.completionDate == b.completionDate &&
           a.creationDate == b.creationDate && a.dueDateComponents == b.dueDateComponents &&
           a.recurrenceRules == b.recurrenceRules;
}

std::string describe(const Reminder& r) {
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
std::optional<Reminder::DueComponents> writtenDue(std::optional<Reminder::DueComponents> due) {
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

Reminder edited(const Reminder& read, const QByteArray& file) {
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

Reminder toggled(const Reminder& read) {
    Reminder changed = read;
    changed.isCompleted = !read.isCompleted;
    changed.completionDate = changed.isCompleted ? std::optional<QDateTime>(now()) : std::nullopt;
    return changed;
}

// Writes `changed` over `file` and checks the result reads as `changed`. An
// edit may be refused, with a reason, only where the file's own layout is
// odd: every edit of a file this program wrote must go through.
void checkEdit(const QByteArray& file, const Reminder& read, int sequence, Reminder changed, bool mayRefuse) {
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Floating times are read in the local zone; one with daylight saving.
    setenv("TZ", "America/New_York", 1);
    VtodoFile::configureLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const VtodoFile::ReadResult result = VtodoFile::read(file);
    if (!result.reminder) {
        // A file that cannot be read as one reminder is skipped, never rewritten.
        check(!result.problem.isEmpty());
        Reminder someone;
        someone.title = QStringLiteral("Other");
        Reminder renamed = someone;
        renamed.title = QStringLiteral("Changed");
        check(VtodoFile::applyChanges(file, someone, renamed, now(), nullptr).isEmpty());
        return 0;
    }
    const Reminder& read = *result.reminder;
    check(!read.calendarItemIdentifier.isEmpty());
    check(read.priority >= 0 && read.priority <= 9);
    check(read.isCompleted || !read.completionDate);
    check(VtodoFile::read(file).reminder.has_value() && sameReminder(*VtodoFile::read(file).reminder, read));

    // Completing or reopening alone (the most common write), then every field
    // the store writes at once.
    checkEdit(file, read, result.sequence, toggled(read), true);
    checkEdit(file, read, result.sequence, edited(read, file), true);

    // libical writes years 0 to 3000 only; a new reminder due later cannot be
    // written (the store says so, as it reads every new file back).
    if (read.dueDateComponents && (read.dueDateComponents->year < 0 || read.dueDateComponents->year > 3000)) return 0;

    // The same reminder as a new file, under an identifier of the kind the
    // store makes for new reminders.
    Reminder newOne = read;
    newOne.calendarItemIdentifier = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const QByteArray fresh = VtodoFile::create(newOne, now());
    const VtodoFile::ReadResult created = VtodoFile::read(fresh);
    if (!created.reminder) std::fprintf(stderr, "%s\n%s\n", qPrintable(created.problem), fresh.constData());
    check(created.reminder.has_value());
    Reminder expected = newOne;
    expected.recurrenceRules.clear();  // a new reminder carries no rules
    if (!expected.creationDate) expected.creationDate = now();
    if (expected.isCompleted && !expected.completionDate) expected.completionDate = now();
    expected.dueDateComponents = writtenDue(expected.dueDateComponents);
    checkSame(*created.reminder, expected);

    // The same edits of the new file must all go through.
    checkEdit(fresh, *created.reminder, created.sequence, toggled(*created.reminder), false);
    checkEdit(fresh, *created.reminder, created.sequence, edited(*created.reminder, file), false);
    return 0;
}
