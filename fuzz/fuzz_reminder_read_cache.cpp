// Feeds arbitrary bytes to the reminders' read cache as its file. Besides
// crashes it checks that a file the cache takes is written back and read
// again as it was taken: every entry, its file's signature and its reminder.
#include "FuzzRunFolder.h"

#include "core/sources/reminders/ReminderReadCache.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>

using fuzzsupport::check;

namespace {

QString cachePath;
QString rewrittenPath;

bool sameMoment(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (bool(a) != bool(b)) return false;
    return !a || (a->timeSpec() == b->timeSpec() && a->date() == b->date() && a->time() == b->time() &&
                  a->offsetFromUtc() == b->offsetFromUtc() && a->timeZone() == b->timeZone());
}

bool sameReminder(const Reminder& a, const Reminder& b) {
    return a.calendarItemIdentifier == b.calendarItemIdentifier && a.title == b.title && a.calendar == b.calendar &&
           a.isCompleted == b.isCompleted && a.isCancelled == b.isCancelled && a.priority == b.priority &&
           sameMoment(a.creationDate, b.creationDate) && sameMoment(a.lastModifiedDate, b.lastModifiedDate) &&
           a.dueDateComponents == b.dueDateComponents && a.notes == b.notes &&
           sameMoment(a.completionDate, b.completionDate) && a.recurrenceRules == b.recurrenceRules &&
           a.storeLocation == b.storeLocation;
}

void writeAll(const QString& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    check(file != nullptr);
    check(std::fwrite(data, 1, size, file) == size);
    check(std::fclose(file) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QString folder = QString::fromStdString(fuzzsupport::makeRunFolder("reminder_read_cache"));
    cachePath = folder + QStringLiteral("/reminders-read.cache");
    rewrittenPath = folder + QStringLiteral("/rewritten.cache");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeAll(cachePath, data, size);
    QString problem;
    const ReminderReadCache::Entries entries = ReminderReadCache::read(cachePath, &problem);
    // A file not taken gives nothing at all, never a part of it.
    if (!problem.isEmpty()) {
        check(entries.isEmpty());
        return 0;
    }
    check(ReminderReadCache::write(rewrittenPath, entries, &problem));
    const ReminderReadCache::Entries again = ReminderReadCache::read(rewrittenPath, &problem);
    check(problem.isEmpty());
    check(again.size() == entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const auto found = again.constFind(it.key());
        check(found != again.cend());
        check(found->signature == it->signature);
        check(found->reminder && it->reminder && sameReminder(*found->reminder, *it->reminder));
    }
    return 0;
}
