/*
 * Turns parsed reminders into one flat run of bytes and back. write() passes the entries through
 * put(), which feeds Writer field by field; read() loads the whole file and passes it through
 * take(), which pulls the same fields from Reader in the same order. Nothing in the bytes names a
 * field, so put() and take() have to change together, with formatVersion raised. Reader's failure
 * mark stays once set, so read() can go on parsing and judge the result at the end.
 */
#include "core/sources/reminders/ReminderReadCache.h"

#include "platform/RegularFile.h"
#include "platform/WholeFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <cstring>

namespace ReminderReadCache {
namespace {

// The file's first and last word, in this machine's byte order (a file of
// another order reads as foreign); the version changes with the layout.
constexpr quint32 magic = 0x42525243;
constexpr quint32 formatVersion = 3;
// Far more than the reminders of any store take; a larger file is damage.
constexpr qint64 maxFileSize = qint64(1) << 30;

// Kinds of a stored moment.
enum class Moment : quint8 { none, utc, local, offset, zone };

// Numbers go in as their raw bytes, strings and byte arrays as a qint32 length followed by their
// content. A length of -1 stands for an absent value, which keeps it apart from an empty one of
// length 0.
class Writer {
public:
    // The width of T is part of the layout: callers pass fixed-width types, and Reader has to ask
    // for the same type at the same place.
    template <typename T>
    void number(T value) {
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void flag(bool value) { number(quint8(value)); }
    void text(const QString& value) {
        // The length counts QChar units, not bytes: "abc" is stored as 3 and followed by 6 bytes.
        number(qint32(value.size()));
        m_bytes.append(reinterpret_cast<const char*>(value.constData()), value.size() * qsizetype(sizeof(QChar)));
    }
    void text(const std::optional<QString>& value) {
        if (!value) return number(qint32(-1));
        text(*value);
    }
    void bytes(const std::optional<QByteArray>& value) {
        number(qint32(value ? value->size() : -1));
        if (value) m_bytes.append(*value);
    }
    // Absence is written as -1, so only values from zero up can be kept this way, as hours,
    // minutes and seconds are.
    void small(const std::optional<int>& value) { number(qint32(value ? *value : -1)); }
    void moment(const std::optional<QDateTime>& value) {
        if (!value) return number(Moment::none);
        switch (value->timeSpec()) {
        // A local moment is kept as its day and time on the clock, not as an instant, so it reads
        // back as the same clock time even when the machine's zone has changed since. The other
        // kinds keep the instant, with the offset or zone where they have one.
        case Qt::LocalTime:
            number(Moment::local);
            number(qint64(value->date().toJulianDay()));
            number(qint32(value->time().msecsSinceStartOfDay()));
            return;
        case Qt::UTC:
            number(Moment::utc);
            number(qint64(value->toMSecsSinceEpoch()));
            return;
        case Qt::OffsetFromUTC:
            number(Moment::offset);
            number(qint64(value->toMSecsSinceEpoch()));
            number(qint32(value->offsetFromUtc()));
            return;
        case Qt::TimeZone:
            number(Moment::zone);
            number(qint64(value->toMSecsSinceEpoch()));
            bytes(value->timeZone().id());
            return;
        }
    }
    const QByteArray& data() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads what Writer wrote; a read past the end, or a value no writer makes,
// fails the whole reader.
class Reader {
public:
    // Holds bare pointers into the byte array, which has to outlive the reader unchanged; read()
    // keeps it in its own result for the whole parse.
    explicit Reader(const QByteArray& bytes) : m_at(bytes.constData()), m_end(bytes.constData() + bytes.size()) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }

    template <typename T>
    T number() {
        T value{};
        if (!take(sizeof value)) return value;
        // take() has already moved the cursor past the value, hence the step back. The bytes are
        // copied rather than cast because a number can lie at any offset, aligned for its type or
        // not.
        std::memcpy(&value, m_at - sizeof value, sizeof value);
        return value;
    }
    bool flag() { return number<quint8>() != 0; }
    std::optional<QString> text() {
        const qint32 size = number<qint32>();
        if (size < 0) {
            if (size != -1) m_ok = false;
            return std::nullopt;
        }
        // The string is made only after take() has found that many bytes left, so a damaged length
        // of two billion fails here instead of asking for the memory.
        if (!take(qsizetype(size) * qsizetype(sizeof(QChar)))) return QString();
        QString value(qsizetype(size), Qt::Uninitialized);
        std::memcpy(value.data(), m_at - qsizetype(size) * qsizetype(sizeof(QChar)), size_t(size) * sizeof(QChar));
        return value;
    }
    // For fields a reminder cannot do without: an absent value, which text() accepts, fails the
    // reader here.
    QString plainText() {
        std::optional<QString> value = text();
        if (!value) m_ok = false;
        return value.value_or(QString());
    }
    std::optional<QByteArray> bytes() {
        const qint32 size = number<qint32>();
        if (size < 0) {
            if (size != -1) m_ok = false;
            return std::nullopt;
        }
        if (!take(size)) return QByteArray();
        return QByteArray(m_at - size, size);
    }
    std::optional<int> small() {
        const qint32 value = number<qint32>();
        if (value < 0) return std::nullopt;
        return int(value);
    }
    // Only moments that are valid are written (a parse makes no other).
    std::optional<QDateTime> moment() {
        std::optional<QDateTime> value = anyMoment();
        if (value && !value->isValid()) {
            m_ok = false;
            return std::nullopt;
        }
        return value;
    }

private:
    std::optional<QDateTime> anyMoment() {
        switch (number<Moment>()) {
        case Moment::none:
            return std::nullopt;
        case Moment::local: {
            // Both numbers are read into variables first, since C++ does not fix the order in
            // which the arguments of a call are evaluated.
            const qint64 day = number<qint64>();
            const qint32 msecs = number<qint32>();
            return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(msecs), Qt::LocalTime);
        }
        case Moment::utc:
            return QDateTime::fromMSecsSinceEpoch(number<qint64>(), Qt::UTC);
        case Moment::offset: {
            const qint64 msecs = number<qint64>();
            return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, number<qint32>());
        }
        case Moment::zone: {
            const qint64 msecs = number<qint64>();
            return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone(bytes().value_or(QByteArray())));
        }
        }
        m_ok = false;
        return std::nullopt;
    }

    bool take(qsizetype size) {
        // Compares with the bytes left instead of forming m_at + size, which could point beyond
        // the buffer. After one failure all further calls fail too, and number() then yields zero.
        if (!m_ok || size < 0 || m_end - m_at < size) {
            m_ok = false;
            return false;
        }
        m_at += size;
        return true;
    }

    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};

// The list and the due date are each led by a flag, and their fields follow only when it is set.
// The reminder's storeLocation is not among the fields: it equals the entry's key, and read()
// fills it in from there.
void put(Writer& out, const Reminder& reminder) {
    out.text(reminder.calendarItemIdentifier);
    out.text(reminder.title);
    out.flag(bool(reminder.calendar));
    if (const std::optional<ReminderList>& list = reminder.calendar) {
        out.text(list->calendarIdentifier);
        out.text(list->title);
        out.flag(list->allowsContentModifications);
        out.text(list->sourceIdentifier);
    }
    out.flag(reminder.isCompleted);
    out.flag(reminder.isCancelled);
    out.number(qint32(reminder.priority));
    out.moment(reminder.creationDate);
    out.moment(reminder.lastModifiedDate);
    out.flag(bool(reminder.dueDateComponents));
    if (const std::optional<Reminder::DueComponents>& due = reminder.dueDateComponents) {
        out.number(qint32(due->year));
        out.number(qint32(due->month));
        out.number(qint32(due->day));
        out.small(due->hour);
        out.small(due->minute);
        out.small(due->second);
        out.bytes(due->timeZoneId);
        out.flag(due->hasCalendar);
    }
    out.text(reminder.notes);
    out.moment(reminder.completionDate);
    out.number(quint32(reminder.recurrenceRules.size()));
    for (const Reminder::RecurrenceRule& rule : reminder.recurrenceRules) {
        out.number(qint32(rule.frequency));
        out.number(qint32(rule.interval));
    }
}

Reminder take(Reader& in) {
    Reminder reminder;
    reminder.calendarItemIdentifier = in.plainText();
    reminder.title = in.text();
    if (in.flag()) {
        ReminderList list;
        list.calendarIdentifier = in.plainText();
        list.title = in.plainText();
        list.allowsContentModifications = in.flag();
        list.sourceIdentifier = in.text();
        reminder.calendar = std::move(list);
    }
    reminder.isCompleted = in.flag();
    reminder.isCancelled = in.flag();
    reminder.priority = in.number<qint32>();
    reminder.creationDate = in.moment();
    reminder.lastModifiedDate = in.moment();
    if (in.flag()) {
        Reminder::DueComponents due;
        due.year = in.number<qint32>();
        due.month = in.number<qint32>();
        due.day = in.number<qint32>();
        due.hour = in.small();
        due.minute = in.small();
        due.second = in.small();
        due.timeZoneId = in.bytes();
        due.hasCalendar = in.flag();
        reminder.dueDateComponents = std::move(due);
    }
    reminder.notes = in.text();
    reminder.completionDate = in.moment();
    const quint32 rules = in.number<quint32>();
    // The ok() test ends the loop at the first failed read; a damaged count, which can be as high
    // as 4294967295, would otherwise go on appending empty rules.
    for (quint32 i = 0; i < rules && in.ok(); ++i) {
        const qint32 frequency = in.number<qint32>();
        reminder.recurrenceRules.append({frequency, in.number<qint32>()});
    }
    return reminder;
}

}  // namespace

Entries read(const QString& path, QString* problem) {
    if (problem) problem->clear();
    const auto unusable = [&](const QString& why) {
        if (problem) *problem = why;
        return Entries();
    };
    const RegularFile::Read file = RegularFile::read(path, maxFileSize);
    if (file.outcome == RegularFile::Read::Outcome::absent) return {};
    if (!file.ok()) return unusable(file.problem());
    const QByteArray& bytes = file.bytes;
    Reader in(bytes);
    const quint32 head = in.number<quint32>();
    const quint32 version = in.number<quint32>();
    const quint32 count = in.number<quint32>();
    if (!in.ok() || head != magic || version != formatVersion)
        return unusable(QStringLiteral("it is not a cache of this version"));
    Entries entries;
    // Each entry takes more than a hundred bytes: a count beyond that is damage.
    entries.reserve(qsizetype(std::min<qint64>(count, bytes.size() / 100)));
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        QString key = in.plainText();
        Entry entry;
        entry.signature.size = in.number<qint64>();
        entry.signature.modifiedNs = in.number<qint64>();
        entry.signature.changedNs = in.number<qint64>();
        entry.signature.inode = in.number<quint64>();
        Reminder reminder = take(in);
        reminder.storeLocation = key;
        entry.reminder = std::make_shared<const Reminder>(std::move(reminder));
        entries.emplace(std::move(key), std::move(entry));
    }
    // The closing word shows that the entries ended where they should, and atEnd() that nothing
    // follows. Without these a count lower than the number of entries written would drop the rest
    // unnoticed.
    if (!in.ok() || in.number<quint32>() != magic || !in.ok() || !in.atEnd())
        return unusable(QStringLiteral("it is damaged or cut short"));
    return entries;
}

bool write(const QString& path, const Entries& entries, QString* problem) {
    const auto failed = [&](const QString& why) {
        if (problem) *problem = why;
        return false;
    };
    // The count stands ahead of the entries, so it is taken in a pass of its own. It has to skip
    // the same entries as the loop below, or read() would run out of step.
    quint32 count = 0;
    for (const Entry& entry : entries)
        if (entry.reminder) ++count;
    Writer out;
    out.number(magic);
    out.number(formatVersion);
    out.number(count);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!it->reminder) continue;
        out.text(it.key());
        out.number(it->signature.size);
        out.number(it->signature.modifiedNs);
        out.number(it->signature.changedNs);
        out.number(it->signature.inode);
        put(out, *it->reminder);
    }
    out.number(magic);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failed(QStringLiteral("its folder cannot be made"));
    // What the reminders say is the user's own: for the owner's eyes only.
    QString why;
    if (!WholeFileWriter::writeFile(path, out.data(), &why, WholeFileWriter::Access::ownerOnly)) return failed(why);
    return true;
}

}  // namespace ReminderReadCache
