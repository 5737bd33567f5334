// A reminder file read as a store reads it, which hands libical only what the
// reminder is read from where the file's layout allows, reads what a parse
// of the whole file reads: the same reminder, or the same reason it cannot
// be used, whatever the file's time zones, calendar lines and layout.
#include "core/sources/reminders/VtodoFile.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <string>

// Named, so its short names stay apart from other tests' in a unity batch.
namespace vtodo_file_read {

// The cases build their variants from this text with replace(), which edits in place, so each one
// works on a fresh QByteArray copy. A search text that is not found changes nothing and reports
// nothing, so rewording these lines can quietly turn a special case into the plain one.
const QByteArray berlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "TZNAME:CEST\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// DUE names the same TZID that the time zone above defines, so a case that renames the zone has to
// rename it in both. The created and modified stamps lie a day apart, so a mix-up of the two would
// show in the printed text.
const QByteArray todo = "BEGIN:VTODO\r\nUID:one@example\r\nSUMMARY:Water the plants\r\nPRIORITY:3\r\n"
                        "DUE;TZID=Europe/Berlin:20270105T170000\r\nCREATED:20261201T080000Z\r\n"
                        "LAST-MODIFIED:20261202T080000Z\r\nSEQUENCE:4\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n"
                        "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\n";

// Kept apart from the end line so that a case can put components between them, after them, or in
// two calendars in a row.
const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\n";
const QByteArray tail = "END:VCALENDAR\r\n";

// Flattens a result into one line, so that a single string comparison covers the reminder, its
// sequence number and, when there is none, the reason. A field that is not printed here is not
// compared, so a new one must be added to the format.
std::string shown(const VtodoFile::ReadResult& read) {
    if (!read.reminder) return "unusable: " + read.problem.toStdString();
    const Reminder& r = *read.reminder;
    QString due = QStringLiteral("none");
    // A missing hour, minute or second prints as -1, which keeps a due date without a time apart
    // from one at midnight, where the hour prints as 0. A missing zone prints as "local".
    if (const auto& d = r.dueDateComponents)
        due = QStringLiteral("%1-%2-%3 %4:%5:%6 %7")
                  .arg(d->year)
                  .arg(d->month)
                  .arg(d->day)
                  .arg(d->hour.value_or(-1))
                  .arg(d->minute.value_or(-1))
                  .arg(d->second.value_or(-1))
                  .arg(QString::fromUtf8(d->timeZoneId.value_or("local")));
    // The time spec is added because the ISO text alone does not tell every kind of time apart: a
    // fixed offset and a named zone can print the same. 08:00 UTC on 1 December 2026 gives
    // "2026-12-01T08:00:00.000Z 1".
    const auto moment = [](const std::optional<QDateTime>& m) {
        return m ? m->toString(Qt::ISODateWithMs) + QLatin1Char(' ') + QString::number(m->timeSpec())
                 : QStringLiteral("none");
    };
    QString rules;
    // Each rule ends in a space, which is why the format below has none between %11 and the bar.
    for (const Reminder::RecurrenceRule& rule : r.recurrenceRules)
        rules += QStringLiteral("%1/%2 ").arg(rule.frequency).arg(rule.interval);
    // The strings go into one arg() call, which fills the markers together, so a title or note
    // that itself contains "%4" is left as it is.
    return QStringLiteral("uid %1 | title %2 | notes %3 | priority %4 | completed %5 %6 | cancelled %7 | created %8 | "
                          "modified %9 | due %10 | rules %11| sequence %12")
        .arg(r.calendarItemIdentifier, r.title.value_or(QStringLiteral("(none)")),
             r.notes.value_or(QStringLiteral("(none)")), QString::number(r.priority), QString::number(r.isCompleted),
             moment(r.completionDate), QString::number(r.isCancelled), moment(r.creationDate),
             moment(r.lastModifiedDate), due, rules, QString::number(read.sequence))
        .toStdString();
}

TEST(VtodoFileRead, ReadsWhatTheWholeFileSaysWhateverItsLayout) {
    struct Case {
        const char* name;
        QByteArray file;
        // Whether a reminder is expected at all, whichever way the file is parsed.
        bool usable;
    };
    // Folding is undone by dropping a line break and the one blank after it, so "BEGIN:VTIME",
    // break, " ZONE" means BEGIN:VTIMEZONE although no raw line says so. With END:VTIMEZONE
    // removed, the reminder falls inside the open zone and is expected to be unusable.
    const QList<Case> cases{
        {"time zone and calendar lines left out", head + berlin + todo + tail, true},
        {"line feeds alone", QByteArray(head + berlin + todo + tail).replace("\r\n", "\n"), true},
        {"two time zones, one after the reminder", head + berlin + todo + QByteArray(berlin).replace("Berlin", "Paris") + tail,
         true},
        {"damage inside the time zone", head + QByteArray(berlin).replace("TZOFFSETTO:+0200", "TZOFFSETTO:garbage") + todo + tail,
         true},
        {"damaged calendar line", head + "METHOD;VALUE=BOOLEAN:maybe\r\nX-WR-CALNAME:\r\n" + berlin + todo + tail, true},
        {"folded calendar line", head + "X-WR-CALNAME:A long\r\n  name\r\n" + berlin + todo + tail, true},
        {"folded component line", head + QByteArray(berlin).replace("BEGIN:VTIMEZONE", "BEGIN:VTIME\r\n ZONE") + todo + tail,
         true},
        {"component names in small letters",
         head + QByteArray(berlin).replace("BEGIN:VTIMEZONE", "begin:vtimezone").replace("END:VTIMEZONE", "end:vtimezone") +
             todo + tail,
         true},
        {"a reminder inside the time zone",
         head + QByteArray(berlin).replace("END:VTIMEZONE\r\n", todo + "END:VTIMEZONE\r\n") + tail, false},
        {"time zone never ended", head + QByteArray(berlin).replace("END:VTIMEZONE\r\n", "") + todo + tail, false},
        {"time zone ended as another component", head + QByteArray(berlin).replace("END:VTIMEZONE", "END:VTODO") + todo + tail,
         true},
        {"time zone inside the reminder",
         head + QByteArray(todo).replace("END:VTODO", berlin + "END:VTODO") + tail, true},
        {"zone of the file's own",
         head + QByteArray(berlin).replace("Europe/Berlin", "Custom Standard Time") +
             QByteArray(todo).replace("Europe/Berlin", "Custom Standard Time") + tail,
         true},
        {"zoned creation date", head + berlin + QByteArray(todo).replace("CREATED:20261201T080000Z",
                                                                         "CREATED;TZID=Europe/Berlin:20261201T080000") +
                                    tail,
         true},
        {"damaged reminder", head + berlin + QByteArray(todo).replace("DUE;TZID=Europe/Berlin:20270105T170000", "DUE:soon") + tail,
         false},
        {"two calendars", head + berlin + todo + tail + head + berlin + tail, false},
        {"a reminder after the calendar ended", head + berlin + tail + todo, true},
        {"edited occurrence beside its series",
         head + berlin + todo +
             QByteArray(todo).replace("RRULE:FREQ=WEEKLY;INTERVAL=2\r\n", "RECURRENCE-ID:20270105T170000Z\r\n") + tail,
         true},
        {"blank line", head + "\r\n" + berlin + todo + tail, true},
        {"carriage return alone", head + "X-NOTE:a\rb\r\n" + berlin + todo + tail, true},
        {"no line end at the end", head + berlin + todo + "END:VCALENDAR", true},
        {"a line named like an end", head + "ENDING:soon\r\n" + berlin + todo + tail, true},
        {"no calendar around the reminder", todo, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VtodoFile::ReadResult read = VtodoFile::read(c.file);
        // The parse of the whole file is the yardstick, so no expected text has to be written out
        // for each case.
        const VtodoFile::ReadResult whole = VtodoFile::read(c.file, VtodoFile::Parse::whole);
        EXPECT_EQ(shown(read), shown(whole));
        // Equality alone would also hold if both reads failed for the same reason, so the expected
        // outcome is checked separately.
        EXPECT_EQ(read.reminder.has_value(), c.usable) << shown(read);
    }
}

}  // namespace vtodo_file_read
