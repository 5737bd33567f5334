/*
 * Gives the model tests a fixed time, a fixed zone and clean preferences, and builds tasks from a
 * TaskSpec. SetUp pins the zone before it makes the clock, because the start time is given in
 * local time; TearDown removes the clock and then restores the zone. The builders treat an unset
 * creation date alike and take it from the WorkItem clock, so a task made without dates is created
 * at the pinned time.
 */
#include "ModelTestSupport.h"

#include "platform/UserDefaults.h"

#include <ctime>

void ModelTest::SetUp() {
    // A zone with daylight saving, so day arithmetic is tested where it can go
    // wrong; the run's own zone is back for the next test.
    m_runZone = qEnvironmentVariableIsSet("TZ") ? std::optional<QByteArray>(qgetenv("TZ")) : std::nullopt;
    qputenv("TZ", "Europe/Berlin");
    // The C library keeps the zone it has read, so a change of TZ needs tzset to take effect.
    tzset();
    for (const char* key : {"workAgeWarningDays", "dueSoonDays", "dueSoonTime"})
        UserDefaults::standard().removeObject(QString::fromLatin1(key));
    // 10:00 in Berlin on this winter-time date is 09:00 UTC.
    m_clock = std::make_unique<FakeClock>(local(2024, 3, 13, 10, 0));
    m_clock->install();
}

void ModelTest::TearDown() {
    m_clock.reset();
    // An unset TZ and an empty one are different, hence the optional: without a saved value the
    // variable is removed, not set to empty text.
    if (m_runZone)
        qputenv("TZ", *m_runZone);
    else
        qunsetenv("TZ");
    tzset();
}

QDateTime ModelTest::now() { return WorkItem::currentTime(); }

QDateTime ModelTest::local(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime).toUTC();
}

void ModelTest::setNow(const QDateTime& when) { m_clock->setNow(when); }

namespace {
QDateTime created(const TaskSpec& s) { return s.creationDate.isValid() ? s.creationDate : WorkItem::currentTime(); }
}  // namespace

std::shared_ptr<BaseWorkItem> makeBase(const TaskSpec& s) {
    return std::make_shared<BaseWorkItem>(s.id, s.name, std::nullopt, s.dueDate, s.completionDate, created(s),
                                          s.modificationDate, false, s.project, s.tag, s.isComplete, s.isBlocked,
                                          s.blockReason, s.deferDate, std::nullopt, s.hashtags, std::nullopt);
}

std::shared_ptr<PlainTextWorkItem> makePlainText(const TaskSpec& s) {
    return std::make_shared<PlainTextWorkItem>(s.id, s.name, std::nullopt, s.dueDate, s.completionDate,
                                               created(s), s.modificationDate, false, s.project, s.tag,
                                               s.isComplete, s.isBlocked, s.blockReason, s.deferDate, std::nullopt,
                                               s.hashtags, std::nullopt);
}

std::shared_ptr<OmniFocusTask> makeOmniFocus(const TaskSpec& s) {
    // The builder fills an unset modification date with the creation date itself; the spec's
    // hashtags are not used here.
    return std::make_shared<OmniFocusTask>(s.id, s.name, std::nullopt, s.dueDate, s.completionDate, created(s),
                                           s.modificationDate.value_or(created(s)), false, s.project, s.tag,
                                           s.isComplete, s.isBlocked, s.blockReason, s.deferDate, std::nullopt);
}

std::shared_ptr<ReminderWorkItem> makeReminder(const TaskSpec& s, qint64 priority, const QString& listName) {
    return std::make_shared<ReminderWorkItem>(s.id, s.name, std::nullopt, s.dueDate, s.completionDate,
                                              created(s), s.modificationDate, false, s.project, s.tag,
                                              s.isComplete, s.isBlocked, s.blockReason, s.deferDate, std::nullopt,
                                              priority, listName, std::nullopt);
}

QList<WorkItemPtr> makeEveryKind(const TaskSpec& spec) {
    return {makeBase(spec), makePlainText(spec), makeOmniFocus(spec), makeReminder(spec)};
}
