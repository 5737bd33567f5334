// Feeds arbitrary bytes to the reminder-file reader, as the reminders store
// would read them from a list folder, and writes the reminder back the two
// ways the store does: an edit of the file as it stands (a completion alone,
// then every field at once) and a new file for a reminder. Besides crashes it
// checks that every file written reads again as the same reminder, with the
// changed fields changed and nothing else; and that a file the reader turns
// down is never rewritten. The seeds named producer-*.ics are files as real
// programs write them: every edit of those must go through
// (fuzz_icalendar_producers fuzzes variations of them under that rule).
#include "ReminderEditChecks.h"

#include <QSet>

#include <cstdint>

namespace {
QSet<QByteArray>& producerFiles() {
    static QSet<QByteArray> files;
    return files;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Floating times are read in the local zone: the run's (CI's keeps
    // daylight saving and is not whole hours off UTC), else one with daylight
    // saving.
    setenv("TZ", "America/New_York", 0);
    VtodoFile::configureLibrary();
    for (const QByteArray& file : producerSeeds()) producerFiles().insert(file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const VtodoFile::ReadResult result = VtodoFile::read(file);
    // A read hands libical only what the reminder is read from where it can:
    // it reads what the whole file says.
    const VtodoFile::ReadResult whole = VtodoFile::read(file, VtodoFile::Parse::whole);
    check(whole.problem == result.problem && whole.sequence == result.sequence &&
          whole.reminder.has_value() == result.reminder.has_value());
    if (result.reminder) {
        checkSame(*result.reminder, *whole.reminder);
        check(result.reminder->isCancelled == whole.reminder->isCancelled &&
              result.reminder->lastModifiedDate == whole.reminder->lastModifiedDate);
    }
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
    const bool mayRefuse = !producerFiles().contains(file);
    checkEdit(file, read, result.sequence, toggled(read), mayRefuse);
    checkEdit(file, read, result.sequence, edited(read, file), mayRefuse);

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
