// Varies the reminder files that real programs write, the way those programs
// vary them, and checks that every edit of every variation goes through:
// the reminders store must never refuse to complete or change a reminder a
// real client wrote. The files are the corpus seeds named producer-*.ics and
// the store's own new files; the input picks one and changes it as a writer
// would: other texts in its summary and description (escaped as iCalendar
// escapes them), lines folded at another width a writer uses, a byte-order mark put on or
// taken off, and line ends of CRLF or LF.
#include "ReminderEditChecks.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QRegularExpression>

#include <cstdint>

namespace {

QList<QByteArray>& producerFiles() {
    static QList<QByteArray> files;
    return files;
}

// A text as a writer holds it: valid UTF-8 without control characters
// (which no text value may carry); the fuzz bytes pick the characters.
QString writerText(FuzzedDataProvider& input) {
    QString text = QString::fromUtf8(QByteArray::fromStdString(input.ConsumeRandomLengthString(200)));
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\n'); });
    text.remove(QChar(0x7f));
    return text;
}

// RFC 5545's TEXT escapes.
QByteArray escaped(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ';': out += "\\;"; break;
        case ',': out += "\\,"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// Unfolded content lines, without their line ends.
QList<QByteArray> unfolded(QByteArray file) {
    if (file.startsWith("\xEF\xBB\xBF")) file.remove(0, 3);
    file.replace("\r\n", "\n");
    QList<QByteArray> lines;
    for (const QByteArray& line : file.split('\n')) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !lines.isEmpty())
            lines.last() += line.mid(1);
        else if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// Replaces the value of a property (after the first colon outside quotes),
// keeping its parameters.
void setValue(QList<QByteArray>& lines, const QByteArray& name, const QByteArray& value) {
    for (QByteArray& line : lines) {
        if (!line.startsWith(name) || (line.size() > name.size() && line[name.size()] != ':' && line[name.size()] != ';'))
            continue;
        bool quoted = false;
        for (qsizetype i = name.size(); i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == ':' && !quoted) {
                line = line.left(i + 1) + value;
                return;
            }
        }
    }
}

// Folds a line at `width` octets, never inside a UTF-8 character.
QByteArray folded(const QByteArray& line, int width, char lead, const QByteArray& end) {
    QByteArray out;
    qsizetype start = 0;
    int limit = width;
    while (line.size() - start > limit) {
        qsizetype cut = start + limit;
        while (cut > start + 1 && (uchar(line[cut]) & 0xC0) == 0x80) --cut;
        out += line.mid(start, cut - start) + end + lead;
        start = cut;
        limit = width - 1;  // the leading blank counts
    }
    return out + line.mid(start) + end;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The run's zone, else one with daylight saving (as fuzz_icalendar).
    setenv("TZ", "America/New_York", 0);
    VtodoFile::configureLibrary();
    producerFiles() = producerSeeds();
    // The store's own files: a new reminder with every field it writes.
    Reminder full;
    full.calendarItemIdentifier = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    full.title = QStringLiteral("Pay the rent");
    full.notes = QStringLiteral("Before the first; the landlord, Mr. O'Neil\\n.");
    full.priority = 5;
    Reminder::DueComponents due;
    due.year = 2026;
    due.month = 4;
    due.day = 1;
    due.hour = 9;
    due.minute = 30;
    due.timeZoneId = QByteArrayLiteral("Europe/Berlin");
    full.dueDateComponents = due;
    producerFiles().append(VtodoFile::create(full, now()));
    Reminder bare;
    bare.calendarItemIdentifier = QStringLiteral("0B6F6D8C-3E2A-4E55-9A1B-2C3D4E5F6A7B");
    bare.title = QStringLiteral("Water the plants");
    producerFiles().append(VtodoFile::create(bare, now()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QList<QByteArray>& files = producerFiles();
    const QByteArray& original = files.at(input.ConsumeIntegralInRange<qsizetype>(0, files.size() - 1));

    QList<QByteArray> lines = unfolded(original);
    if (input.ConsumeBool()) setValue(lines, "SUMMARY", escaped(writerText(input)));
    if (input.ConsumeBool()) setValue(lines, "DESCRIPTION", escaped(writerText(input)));
    // Writers fold at RFC 5545's 75 octets or a little less; none folds a
    // line as short as a property name.
    const int width = input.ConsumeIntegralInRange(60, 75);
    const char lead = input.ConsumeBool() ? ' ' : '\t';
    const QByteArray end = input.ConsumeBool() ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray file = input.ConsumeBool() ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray();
    for (const QByteArray& line : lines) file += folded(line, width, lead, end);

    const VtodoFile::ReadResult result = VtodoFile::read(file);
    if (!result.reminder) std::fprintf(stderr, "unread: %s\nfile:\n%s\n", qPrintable(result.problem), file.constData());
    check(result.reminder.has_value());
    const Reminder& read = *result.reminder;
    checkEdit(file, read, result.sequence, toggled(read), false);
    checkEdit(file, read, result.sequence, edited(read, file), false);
    return 0;
}
