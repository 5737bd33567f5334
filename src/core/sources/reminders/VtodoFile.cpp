#include "core/sources/reminders/VtodoFile.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

namespace {

struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentHandle = std::unique_ptr<icalcomponent, ComponentDeleter>;

struct PropertyDeleter {
    void operator()(icalproperty* property) const { icalproperty_free(property); }
};
using PropertyHandle = std::unique_ptr<icalproperty, PropertyDeleter>;

// UTF-8 to text, every character kept: QString::fromUtf8 drops a U+FEFF at
// the start of what it decodes, and at the start of a value or of a folded
// piece of a line that character is content.
QString utf8Text(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString fromUtf8(const char* text) { return text ? utf8Text(text) : QString(); }

// A text as a file keeps it. libical drops a carriage return, backspace or
// form feed from every text it writes and trims blanks from both ends of a
// value it reads, so the reader does the same to what it finds (a carriage
// return inside a value, from mixed line endings; a blank an escape left at
// an end): what is read is what a write keeps.
QString storedText(QString text) {
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\b'));
    text.remove(QLatin1Char('\f'));
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}
std::optional<QString> storedText(const std::optional<QString>& text) {
    return text ? std::optional<QString>(storedText(*text)) : std::nullopt;
}

// The file without the byte-order marks before its content (up to two, as
// some writers leave them): they are no part of the content.
QByteArrayView withoutByteOrderMarks(QByteArrayView bytes) {
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    for (int mark = 0; mark < 2 && bytes.startsWith(byteOrderMark); ++mark) bytes = bytes.sliced(byteOrderMark.size());
    return bytes;
}

QByteArrayView withoutCarriageReturn(QByteArrayView line) { return line.endsWith('\r') ? line.chopped(1) : line; }

// The bytes with every line folding undone: a line break followed by one
// blank joins the lines. A writer folds at 75 octets, which may fall inside a
// character, so the bytes are whole characters again only once unfolded.
QByteArray unfoldedBytes(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n' && i + 1 < bytes.size() && (bytes[i + 1] == ' ' || bytes[i + 1] == '\t')) {
            if (out.endsWith('\r')) out.chop(1);
            ++i;
            continue;
        }
        out.append(c);
    }
    return out;
}

// A moment from an iCalendar time: UTC and zoned times convert exactly, a
// floating time is read in the local zone. libical lets a day or time that
// does not exist through (a 22nd month); such a moment is no moment.
std::optional<QDateTime> toDateTime(const icaltimetype& time) {
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time)) return std::nullopt;
    QDateTime moment;
    if (time.is_date) {
        moment = QDateTime(QDate(time.year, time.month, time.day), QTime(0, 0), Qt::LocalTime);
    } else if (icaltime_is_utc(time) || time.zone) {
        const icaltimetype utc = icaltime_convert_to_zone(time, icaltimezone_get_utc_timezone());
        moment = QDateTime(QDate(utc.year, utc.month, utc.day), QTime(utc.hour, utc.minute, utc.second), Qt::UTC);
    } else {
        moment = QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second),
                           Qt::LocalTime);
    }
    if (!moment.isValid()) return std::nullopt;
    return moment;
}

icaltimetype utcTime(const QDateTime& moment) {
    return icaltime_from_timet_with_zone(static_cast<time_t>(moment.toSecsSinceEpoch()), 0,
                                         icaltimezone_get_utc_timezone());
}

std::optional<QDateTime> propertyTime(icalcomponent* todo, icalproperty_kind kind,
                                      icaltimetype (*getter)(const icalproperty*)) {
    icalproperty* property = icalcomponent_get_first_property(todo, kind);
    if (!property) return std::nullopt;
    return toDateTime(getter(property));
}

// Whether Qt knows the zone of a TZID. A read meets a handful of zones in
// thousands of files: each thread keeps what it found.
bool knownZone(const QByteArray& name) {
    thread_local QHash<QByteArray, bool> known;
    auto it = known.constFind(name);
    if (it == known.cend()) {
        if (known.size() > 64) known.clear();
        it = known.insert(name, QTimeZone(name).isValid());
    }
    return *it;
}

Reminder::DueComponents dueComponents(icalproperty* property) {
    const icaltimetype due = icalproperty_get_due(property);
    Reminder::DueComponents components;
    components.year = due.year;
    components.month = due.month;
    components.day = due.day;
    if (due.is_date) return components;
    components.hour = due.hour;
    components.minute = due.minute;
    components.second = due.second;
    if (icaltime_is_utc(due)) {
        components.timeZoneId = QByteArrayLiteral("UTC");
        return components;
    }
    icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!tzid) return components;  // floating: the local zone
    const QByteArray zoneName = QByteArray(icalparameter_get_tzid(tzid));
    if (knownZone(zoneName)) {
        components.timeZoneId = zoneName;
        return components;
    }
    // A zone known only from the file's own VTIMEZONE: keep the moment in UTC.
    if (due.zone) {
        const icaltimetype utc = icaltime_convert_to_zone(due, icaltimezone_get_utc_timezone());
        components.year = utc.year;
        components.month = utc.month;
        components.day = utc.day;
        components.hour = utc.hour;
        components.minute = utc.minute;
        components.second = utc.second;
        components.timeZoneId = QByteArrayLiteral("UTC");
    }
    return components;
}

int recurrenceFrequency(icalrecurrencetype_frequency frequency) {
    switch (frequency) {
    case ICAL_DAILY_RECURRENCE: return Reminder::RecurrenceRule::daily;
    case ICAL_WEEKLY_RECURRENCE: return Reminder::RecurrenceRule::weekly;
    case ICAL_MONTHLY_RECURRENCE: return Reminder::RecurrenceRule::monthly;
    case ICAL_YEARLY_RECURRENCE: return Reminder::RecurrenceRule::yearly;
    case ICAL_HOURLY_RECURRENCE: return Reminder::RecurrenceRule::hourly;
    case ICAL_MINUTELY_RECURRENCE: return Reminder::RecurrenceRule::minutely;
    case ICAL_SECONDLY_RECURRENCE: return Reminder::RecurrenceRule::secondly;
    default: return -1;
    }
}

struct Parsed {
    ComponentHandle root;
    icalcomponent* todo = nullptr;
    QString problem;
    // Text properties of the VTODO given with an empty value. libical drops
    // them with an error, though an empty text is valid iCalendar.
    QSet<QString> emptyText;
    // The file's VTIMEZONEs were left out of the parse.
    bool withoutZones = false;
};

// What a parse is for: a read of the reminder, which looks at the VTODOs
// alone, or a change that works on the whole calendar.
enum class Parts { todos, whole };

// The file without what a read of its reminder never looks at: the
// calendar's own properties and its VTIMEZONEs (no getter a read calls
// looks a TZID up in them). Those lines are often as many as the VTODO's
// (a VTIMEZONE alone takes some twenty), and libical would build each into
// properties, values and rules only to free them again.
// Only a plain layout is cut, where the lines are told apart exactly as
// libical's parser tells them: one VCALENDAR first, components that begin
// and end by plain BEGIN and END lines nested in order, no blank line, no
// carriage return but before a line feed, no NUL and no overlong line. The
// parser then builds every component but the ones left out as it would
// from the whole file, with the same errors in them. Anything else is
// parsed whole (none).
std::optional<QByteArray> withoutUnreadParts(QByteArrayView text, bool* zonesLeftOut) {
    *zonesLeftOut = false;
    // libical ends the text at a NUL, skips one byte-order mark more and
    // stops at a line of 8 KiB; a content line this long is not cut.
    constexpr qsizetype longLine = 4096;
    if (text.contains('\0') || text.startsWith("\xEF\xBB\xBF") || !text.startsWith("BEGIN:VCALENDAR"))
        return std::nullopt;
    const auto plainName = [](QByteArrayView name) {
        return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        });
    };
    QByteArray kept;
    kept.reserve(text.size());
    QList<QByteArrayView> open;  // the components begun and not ended, outermost first
    bool inZone = false;
    bool cut = false;
    bool zones = false;
    qsizetype at = 0;
    while (at < text.size()) {
        // One content line: a line and those folded onto it (beginning
        // with a blank), each ended by LF or CRLF but for the last.
        qsizetype end = at;
        for (;;) {
            const qsizetype feed = text.indexOf('\n', end);
            const qsizetype lineEnd = feed < 0 ? text.size() : feed;
            const QByteArrayView line = withoutCarriageReturn(text.sliced(end, lineEnd - end));
            if (line.isEmpty() || line.contains('\r')) return std::nullopt;
            end = feed < 0 ? text.size() : feed + 1;
            if (end == text.size() || (text[end] != ' ' && text[end] != '\t')) break;
        }
        const QByteArrayView content = text.sliced(at, end - at);
        if (content.size() >= longLine) return std::nullopt;
        QByteArrayView logical = content.endsWith('\n') ? content.chopped(1) : content;
        logical = withoutCarriageReturn(logical);
        // libical takes any line named BEGIN or END, in any case and with
        // any parameters, for a component's bounds: only plain ones are
        // followed here.
        const bool begins = logical.size() >= 5 && qstrnicmp(logical.data(), "BEGIN", 5) == 0;
        const bool ends = logical.size() >= 3 && qstrnicmp(logical.data(), "END", 3) == 0;
        bool keep = !inZone && open.size() != 1;
        if (begins || ends) {
            const QByteArrayView mark = begins ? "BEGIN:" : "END:";
            if (!logical.startsWith(mark)) return std::nullopt;
            const QByteArrayView name = logical.sliced(mark.size());
            if (!plainName(name)) return std::nullopt;
            if (begins) {
                if (open.isEmpty() && name != "VCALENDAR") return std::nullopt;
                if (inZone && name != "STANDARD" && name != "DAYLIGHT") return std::nullopt;
                if (open.size() == 1 && name == "VTIMEZONE") inZone = true;
                keep = !inZone;
                open.append(name);
            } else {
                if (open.isEmpty() || open.last() != name) return std::nullopt;
                open.removeLast();
                keep = !inZone;
                if (inZone && open.size() == 1) {
                    inZone = false;
                    zones = true;
                }
            }
        }
        if (keep) {
            kept.append(content);
        } else {
            cut = true;
        }
        at = end;
        // The calendar has ended: what follows is parsed as it stands.
        if (open.isEmpty()) {
            kept.append(text.sliced(at));
            break;
        }
    }
    if (inZone || !cut) return std::nullopt;
    *zonesLeftOut = zones;
    return kept;
}

// Whether a time the reminder is read from names, by a TZID, a zone Qt does
// not know, which only the file's own VTIMEZONE may define: a libical whose
// getters look such a zone up finds it only in the whole file.
bool readsZoneOfFile(icalcomponent* todo) {
    for (const icalproperty_kind kind :
         {ICAL_DUE_PROPERTY, ICAL_COMPLETED_PROPERTY, ICAL_CREATED_PROPERTY, ICAL_LASTMODIFIED_PROPERTY}) {
        icalproperty* property = icalcomponent_get_first_property(todo, kind);
        icalparameter* tzid = property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
        if (!tzid) continue;
        if (kind != ICAL_DUE_PROPERTY) return true;
        const char* name = icalparameter_get_tzid(tzid);
        if (!name || !knownZone(QByteArray(name))) return true;
    }
    return false;
}

// libical reports "No value for <NAME> property" for an empty value; for a
// text property (or an extension property, text by default) that is no damage.
std::optional<QString> emptyTextProperty(const QString& error) {
    static const QRegularExpression pattern(QStringLiteral("^No value for (\\S+) property"));
    const QRegularExpressionMatch match = pattern.match(error);
    if (!match.hasMatch()) return std::nullopt;
    const QString name = match.captured(1);
    if (name == QLatin1String("X")) return name;
    const icalproperty_kind kind = icalproperty_string_to_kind(name.toUtf8().constData());
    if (kind == ICAL_NO_PROPERTY || icalproperty_kind_to_value_kind(kind) != ICAL_TEXT_VALUE) return std::nullopt;
    return name;
}

// A value libical cannot read in a property this program never reads (an
// extension property, a GEO) costs only that property: the reminder is read
// and the line stays in the file as it stands. A damaged property the
// reminder is built from (DUE, RRULE, CREATED, ...) still makes the file
// unusable, as reading it would guess at the user's data.
bool isUnreadValueError(const QString& error) {
    static const QRegularExpression pattern(QStringLiteral("^Can't parse as \\S+ value in (\\S+) property"));
    const QRegularExpressionMatch match = pattern.match(error);
    if (!match.hasMatch()) return false;
    static const QSet<QString> read{
        QStringLiteral("UID"),          QStringLiteral("SUMMARY"), QStringLiteral("DESCRIPTION"),
        QStringLiteral("PRIORITY"),     QStringLiteral("STATUS"),  QStringLiteral("COMPLETED"),
        QStringLiteral("CREATED"),      QStringLiteral("LAST-MODIFIED"), QStringLiteral("DUE"),
        QStringLiteral("DTSTART"),      QStringLiteral("RRULE"),   QStringLiteral("EXDATE"),
        QStringLiteral("SEQUENCE"),     QStringLiteral("DTSTAMP"), QStringLiteral("PERCENT-COMPLETE")};
    return !read.contains(match.captured(1).toUpper());
}

Parsed parse(const QByteArray& bytes, Parts parts = Parts::whole) {
    VtodoFile::configureLibrary();
    Parsed parsed;
    // Folding may split a character between two lines: the text is UTF-8
    // once unfolded. Unfolding only takes out line breaks and blanks, so
    // bytes valid as they stand stay valid and need no copy.
    if (!bytes.isValidUtf8() && !unfoldedBytes(bytes).isValidUtf8()) {
        parsed.problem = QStringLiteral("the file is not valid UTF-8");
        return parsed;
    }
    const QByteArrayView content = withoutByteOrderMarks(bytes);
    const std::optional<QByteArray> cut =
        parts == Parts::todos ? withoutUnreadParts(content, &parsed.withoutZones) : std::nullopt;
    parsed.root.reset(icalparser_parse_string(cut ? cut->constData() : content.data()));
    if (!parsed.root) {
        parsed.problem = QStringLiteral("the file is not an iCalendar object");
        return parsed;
    }
    icalcomponent* root = parsed.root.get();
    if (icalcomponent_isa(root) == ICAL_VTODO_COMPONENT) {
        parsed.todo = root;
    } else {
        const int todos = icalcomponent_count_components(root, ICAL_VTODO_COMPONENT);
        if (todos == 0) {
            parsed.problem = QStringLiteral("the file holds no VTODO");
            return parsed;
        }
        // A repeating task may come with edited occurrences: VTODOs of the
        // same UID, each with a RECURRENCE-ID. The one without it, the
        // master, is the task.
        QList<icalcomponent*> masters;
        QSet<QByteArray> uids;
        for (icalcomponent* todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT); todo;
             todo = icalcomponent_get_next_component(root, ICAL_VTODO_COMPONENT)) {
            if (!icalcomponent_get_first_property(todo, ICAL_RECURRENCEID_PROPERTY)) masters.append(todo);
            const char* uid = icalcomponent_get_uid(todo);
            uids.insert(QByteArray(uid ? uid : ""));
        }
        if (todos > 1 && (masters.size() != 1 || uids.size() != 1)) {
            parsed.problem = QStringLiteral("the file holds %1 VTODOs, expected one or a series with its edited "
                                            "occurrences")
                                 .arg(todos);
            return parsed;
        }
        parsed.todo = todos == 1 ? icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT) : masters.first();
    }
    // libical keeps what it could not read as X-LIC-ERROR properties; a
    // reminder with a damaged property it is built from is not ours to
    // interpret or rewrite.
    // A property whose name libical does not know is no damage: its line is
    // kept as it stands whenever the file is changed.
    for (icalproperty* error = icalcomponent_get_first_property(parsed.todo, ICAL_XLICERROR_PROPERTY); error;
         error = icalcomponent_get_next_property(parsed.todo, ICAL_XLICERROR_PROPERTY)) {
        const QString text = fromUtf8(icalproperty_get_xlicerror(error)).simplified();
        if (text.startsWith(QLatin1String("Parse error in property name"))) continue;
        if (const std::optional<QString> empty = emptyTextProperty(text)) {
            parsed.emptyText.insert(*empty);
            continue;
        }
        if (isUnreadValueError(text)) continue;
        parsed.problem = QStringLiteral("a property cannot be read (%1)").arg(text);
        parsed.todo = nullptr;
        return parsed;
    }
    const char* uid = icalcomponent_get_uid(parsed.todo);
    if (!uid || !*uid) {
        parsed.problem = QStringLiteral("the VTODO has no UID");
        parsed.todo = nullptr;
    }
    return parsed;
}

// --- Line-level editing --------------------------------------------------

// Lines are kept as bytes: a line folded inside a character is whole only
// joined to the next, and a line this program does not change goes back as
// it stood.
struct ContentLine {
    QString name;               // property name in upper case, or BEGIN/END
    QString value;              // for BEGIN/END: the component name
    QList<QByteArray> physical; // the lines as they stand in the file, line-ending CR included
};

struct Document {
    QList<ContentLine> lines;
    QByteArray carriageReturn = "\r";  // ends the lines this program writes before LF
    bool finalNewline = true;
};

QString lineName(QByteArrayView logical) {
    qsizetype end = 0;
    while (end < logical.size() && logical[end] != ':' && logical[end] != ';') ++end;
    return utf8Text(logical.first(end)).trimmed().toUpper();
}

// Each line keeps its own ending, so lines this program does not change come
// back byte for byte.
Document split(QByteArrayView text) {
    Document document;
    if (!text.contains("\r\n")) document.carriageReturn.clear();
    QList<QByteArray> physical = text.toByteArray().split('\n');
    document.finalNewline = physical.size() > 1 && physical.last().isEmpty();
    if (!physical.isEmpty() && physical.last().isEmpty()) physical.removeLast();
    for (const QByteArray& line : physical) {
        const bool continuation = !line.isEmpty() && (line[0] == ' ' || line[0] == '\t');
        if (continuation && !document.lines.isEmpty()) {
            document.lines.last().physical.append(line);
            continue;
        }
        ContentLine content;
        content.physical.append(line);
        content.name = lineName(line);
        if (content.name == QLatin1String("BEGIN") || content.name == QLatin1String("END")) {
            content.value = utf8Text(line.mid(line.indexOf(':') + 1)).trimmed().toUpper();
        }
        document.lines.append(content);
    }
    return document;
}

QByteArray join(const Document& document) {
    QList<QByteArray> physical;
    for (const ContentLine& line : document.lines) physical.append(line.physical);
    QByteArray out = physical.join('\n');
    if (document.finalNewline && !physical.isEmpty()) out += '\n';
    return out;
}

// The content line with its folding undone, as text.
QString unfolded(const ContentLine& line) {
    QByteArray logical;
    for (qsizetype i = 0; i < line.physical.size(); ++i) {
        const QByteArrayView part = withoutCarriageReturn(line.physical[i]);
        logical += i == 0 ? part : part.sliced(std::min<qsizetype>(1, part.size()));
    }
    return utf8Text(logical);
}

// Folds a logical line at 75 octets, never inside a UTF-8 sequence.
QList<QByteArray> folded(const QString& logical) {
    const QByteArray bytes = logical.toUtf8();
    QList<QByteArray> physical;
    qsizetype start = 0;
    qsizetype limit = 75;
    while (start < bytes.size()) {
        qsizetype end = std::min<qsizetype>(bytes.size(), start + limit);
        while (end < bytes.size() && end > start + 1 && (uchar(bytes[end]) & 0xC0) == 0x80) --end;
        const QByteArray piece = bytes.mid(start, end - start);
        physical.append(physical.isEmpty() ? piece : ' ' + piece);
        start = end;
        limit = 74;  // after the leading blank
    }
    if (physical.isEmpty()) physical.append(QByteArray());
    return physical;
}

// The parameters of a logical line ("LANGUAGE=de", ...), as written.
QStringList parameters(const QString& logical) {
    QStringList out;
    qsizetype i = 0;
    while (i < logical.size() && logical[i] != QLatin1Char(':') && logical[i] != QLatin1Char(';')) ++i;
    bool quoted = false;
    QString current;
    bool inParameter = false;
    for (; i < logical.size(); ++i) {
        const QChar c = logical[i];
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char(':'))) {
            if (inParameter && !current.isEmpty()) out.append(current);
            current.clear();
            inParameter = c == QLatin1Char(';');
            if (c == QLatin1Char(':')) break;
            continue;
        }
        current += c;
    }
    return out;
}

QString parameterName(const QString& parameter) {
    return parameter.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
}

ContentLine contentLine(icalproperty* property, const Document& document, const QStringList& keptParameters) {
    char* text = icalproperty_as_ical_string_r(property);
    const QByteArray rendered(text);
    icalmemory_free_buffer(text);
    const Document single = split(rendered);
    if (single.lines.isEmpty()) return {};
    QString logical = unfolded(single.lines.first());
    if (!keptParameters.isEmpty()) {
        qsizetype nameEnd = 0;
        while (nameEnd < logical.size() && logical[nameEnd] != QLatin1Char(':') && logical[nameEnd] != QLatin1Char(';'))
            ++nameEnd;
        logical.insert(nameEnd, QLatin1Char(';') + keptParameters.join(QLatin1Char(';')));
    }
    ContentLine line;
    line.name = single.lines.first().name;
    for (const QByteArray& physical : folded(logical)) line.physical.append(physical + document.carriageReturn);
    return line;
}

// Indices of the VTODO's own property lines (not those of a VALARM inside
// it) and of its BEGIN and END lines.
struct TodoRange {
    QList<int> properties;
    int begin = -1;
    int end = -1;
};

// Every VTODO of the file, in order.
QList<TodoRange> todoRanges(const Document& document) {
    QList<TodoRange> ranges;
    TodoRange current;
    int depthInTodo = -1;  // -1: not inside a VTODO
    for (int i = 0; i < document.lines.size(); ++i) {
        const ContentLine& line = document.lines[i];
        if (line.name == QLatin1String("BEGIN")) {
            if (depthInTodo >= 0) {
                ++depthInTodo;
            } else if (line.value == QLatin1String("VTODO")) {
                depthInTodo = 0;
                current = TodoRange{};
                current.begin = i;
            }
            continue;
        }
        if (line.name == QLatin1String("END")) {
            if (depthInTodo == 0 && line.value == QLatin1String("VTODO")) {
                current.end = i;
                ranges.append(current);
                depthInTodo = -1;
            } else if (depthInTodo > 0) {
                --depthInTodo;
            }
            continue;
        }
        if (depthInTodo == 0) current.properties.append(i);
    }
    // A VTODO never closed still has lines a change may concern.
    if (depthInTodo >= 0) ranges.append(current);
    return ranges;
}

bool isMaster(const Document& document, const TodoRange& range) {
    return std::none_of(range.properties.begin(), range.properties.end(), [&](int index) {
        return document.lines[index].name == QLatin1String("RECURRENCE-ID");
    });
}

// The VTODO a change concerns: the master (the one without RECURRENCE-ID),
// else the first. Edited occurrences beside it are never touched.
TodoRange todoRange(const Document& document) {
    const QList<TodoRange> ranges = todoRanges(document);
    for (const TodoRange& range : ranges)
        if (isMaster(document, range)) return range;
    return ranges.isEmpty() ? TodoRange{} : ranges.first();
}

// Drops every VTODO but the master, with the lines it holds.
void keepOnlyMaster(Document& document) {
    const QList<TodoRange> ranges = todoRanges(document);
    const TodoRange master = todoRange(document);
    for (qsizetype k = ranges.size() - 1; k >= 0; --k) {
        const TodoRange& range = ranges[k];
        if (range.begin == master.begin || range.end < 0) continue;
        document.lines.remove(range.begin, range.end - range.begin + 1);
    }
}

// Replaces the VTODO's lines of one property with the given property (or
// removes them when none is given). The new line keeps the parameters of the
// line it replaces (a LANGUAGE, an extension parameter), except those that
// describe the form of the value, which the new value brings itself.
void setProperty(Document& document, const QString& name, icalproperty* property) {
    PropertyHandle handle(property);
    const TodoRange range = todoRange(document);
    QList<int> matches;
    for (int index : range.properties) {
        if (document.lines[index].name == name) matches.append(index);
    }
    for (int k = matches.size() - 1; k >= 1; --k) document.lines.removeAt(matches[k]);
    if (!handle) {
        if (!matches.isEmpty()) document.lines.removeAt(matches.first());
        return;
    }
    QStringList kept;
    if (!matches.isEmpty()) {
        QSet<QString> replaced{QStringLiteral("VALUE"), QStringLiteral("TZID"), QStringLiteral("ENCODING")};
        for (icalparameter* p = icalproperty_get_first_parameter(handle.get(), ICAL_ANY_PARAMETER); p;
             p = icalproperty_get_next_parameter(handle.get(), ICAL_ANY_PARAMETER)) {
            char* text = icalparameter_as_ical_string_r(p);
            replaced.insert(parameterName(QString::fromUtf8(text)));
            icalmemory_free_buffer(text);
        }
        for (const QString& parameter : parameters(unfolded(document.lines[matches.first()]))) {
            if (!replaced.contains(parameterName(parameter))) kept.append(parameter);
        }
    }
    const ContentLine replacement = contentLine(handle.get(), document, kept);
    if (!matches.isEmpty()) document.lines[matches.first()] = replacement;
    else if (range.end >= 0) document.lines.insert(range.end, replacement);
}

icaltimetype dueTime(const Reminder::DueComponents& due) {
    icaltimetype time = icaltime_null_time();
    time.year = due.year;
    time.month = due.month;
    time.day = due.day;
    if (!due.hour) {
        time.is_date = 1;
        return time;
    }
    time.hour = *due.hour;
    time.minute = due.minute.value_or(0);
    time.second = due.second.value_or(0);
    if (due.timeZoneId && *due.timeZoneId == "UTC") time.zone = icaltimezone_get_utc_timezone();
    return time;
}

void setDue(Document& document, const std::optional<Reminder::DueComponents>& due) {
    if (!due || !due->hasCalendar) {
        setProperty(document, QStringLiteral("DUE"), nullptr);
        return;
    }
    icalproperty* property = icalproperty_new_due(dueTime(*due));
    if (due->hour && due->timeZoneId && *due->timeZoneId != "UTC")
        icalproperty_add_parameter(property, icalparameter_new_tzid(due->timeZoneId->constData()));
    setProperty(document, QStringLiteral("DUE"), property);
}

void setCompletion(Document& document, bool completed, const std::optional<QDateTime>& completionDate,
                   const QDateTime& now) {
    if (completed) {
        setProperty(document, QStringLiteral("STATUS"), icalproperty_new_status(ICAL_STATUS_COMPLETED));
        setProperty(document, QStringLiteral("COMPLETED"),
                    icalproperty_new_completed(utcTime(completionDate.value_or(now))));
        setProperty(document, QStringLiteral("PERCENT-COMPLETE"), icalproperty_new_percentcomplete(100));
    } else {
        setProperty(document, QStringLiteral("STATUS"), icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        setProperty(document, QStringLiteral("COMPLETED"), nullptr);
        setProperty(document, QStringLiteral("PERCENT-COMPLETE"), nullptr);
    }
}

void setText(Document& document, const QString& name, const std::optional<QString>& value,
             icalproperty* (*make)(const char*)) {
    if (!value) {
        setProperty(document, name, nullptr);
        return;
    }
    setProperty(document, name, make(value->toUtf8().constData()));
}

// The due components as a write stores them: none without a calendar; a
// whole day without a time; a time of day with all its parts.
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

// A moment as the file stores it: whole seconds.
std::optional<qint64> storedSeconds(const std::optional<QDateTime>& moment) {
    return moment ? std::optional<qint64>(moment->toSecsSinceEpoch()) : std::nullopt;
}

// The first field a store reads in which the two differ, or empty.
QString differingField(const Reminder& read, const Reminder& expected) {
    if (read.calendarItemIdentifier != expected.calendarItemIdentifier) return QStringLiteral("UID");
    if (read.title != expected.title) return QStringLiteral("SUMMARY");
    if (read.notes != expected.notes) return QStringLiteral("DESCRIPTION");
    if (read.priority != expected.priority) return QStringLiteral("PRIORITY");
    if (read.isCompleted != expected.isCompleted) return QStringLiteral("STATUS");
    if (storedSeconds(read.completionDate) != storedSeconds(expected.completionDate)) return QStringLiteral("COMPLETED");
    if (storedSeconds(read.creationDate) != storedSeconds(expected.creationDate)) return QStringLiteral("CREATED");
    if (read.dueDateComponents != expected.dueDateComponents) return QStringLiteral("DUE");
    if (read.recurrenceRules != expected.recurrenceRules) return QStringLiteral("RRULE");
    return {};
}

}  // namespace

void VtodoFile::configureLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        icalerror_set_errors_are_fatal(0);
        ical_set_unknown_token_handling_setting(ICAL_ASSUME_IANA_TOKEN);
    });
}

VtodoFile::ReadResult VtodoFile::read(const QByteArray& bytes, Parse scope) {
    ReadResult result;
    Parsed parsed = parse(bytes, scope == Parse::reminder ? Parts::todos : Parts::whole);
    if (parsed.todo && parsed.withoutZones && readsZoneOfFile(parsed.todo)) parsed = parse(bytes, Parts::whole);
    if (!parsed.todo) {
        result.problem = parsed.problem;
        return result;
    }
    icalcomponent* todo = parsed.todo;
    Reminder reminder;
    reminder.calendarItemIdentifier = fromUtf8(icalcomponent_get_uid(todo));
    if (icalproperty* summary = icalcomponent_get_first_property(todo, ICAL_SUMMARY_PROPERTY))
        reminder.title = storedText(fromUtf8(icalproperty_get_summary(summary)));
    else if (parsed.emptyText.contains(QStringLiteral("SUMMARY")))
        reminder.title = QString();
    if (icalproperty* description = icalcomponent_get_first_property(todo, ICAL_DESCRIPTION_PROPERTY))
        reminder.notes = storedText(fromUtf8(icalproperty_get_description(description)));
    else if (parsed.emptyText.contains(QStringLiteral("DESCRIPTION")))
        reminder.notes = QString();
    if (icalproperty* priority = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY))
        reminder.priority = std::clamp(icalproperty_get_priority(priority), 0, 9);
    // A cancelled task is closed without being done: it has no completion,
    // whatever else the file says.
    const icalproperty_status status = icalcomponent_get_status(todo);
    reminder.isCancelled = status == ICAL_STATUS_CANCELLED;
    if (!reminder.isCancelled) {
        reminder.completionDate = propertyTime(todo, ICAL_COMPLETED_PROPERTY, icalproperty_get_completed);
        reminder.isCompleted = status == ICAL_STATUS_COMPLETED || reminder.completionDate.has_value();
    }
    reminder.creationDate = propertyTime(todo, ICAL_CREATED_PROPERTY, icalproperty_get_created);
    reminder.lastModifiedDate = propertyTime(todo, ICAL_LASTMODIFIED_PROPERTY, icalproperty_get_lastmodified);
    if (icalproperty* due = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        reminder.dueDateComponents = dueComponents(due);
    for (icalproperty* rule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY); rule;
         rule = icalcomponent_get_next_property(todo, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        reminder.recurrenceRules.append(
            {recurrenceFrequency(recurrence.freq), recurrence.interval > 0 ? int(recurrence.interval) : 1});
    }
    result.sequence = icalcomponent_get_sequence(todo);
    if (result.sequence < 0) result.sequence = 0;
    result.reminder = std::move(reminder);
    return result;
}

bool VtodoFile::hasChanges(const Reminder& original, const Reminder& changed) {
    return original.title != changed.title || original.notes != changed.notes ||
           original.priority != changed.priority || original.isCompleted != changed.isCompleted ||
           original.completionDate != changed.completionDate ||
           original.dueDateComponents != changed.dueDateComponents;
}

QByteArray VtodoFile::applyChanges(const QByteArray& current, const Reminder& original, const Reminder& changed,
                                   const QDateTime& now, QString* problem) {
    const ReadResult state = read(current);
    if (!state.reminder) {
        if (problem) *problem = state.problem;
        return {};
    }
    if (state.reminder->calendarItemIdentifier != changed.calendarItemIdentifier) {
        if (problem) *problem = QStringLiteral("the file now holds another reminder");
        return {};
    }
    Document document = split(withoutByteOrderMarks(current));
    if (original.title != changed.title)
        setText(document, QStringLiteral("SUMMARY"), changed.title, icalproperty_new_summary);
    if (original.notes != changed.notes)
        setText(document, QStringLiteral("DESCRIPTION"), changed.notes, icalproperty_new_description);
    if (original.priority != changed.priority) {
        setProperty(document, QStringLiteral("PRIORITY"),
                    icalproperty_new_priority(std::clamp(changed.priority, 0, 9)));
    }
    if (original.isCompleted != changed.isCompleted || original.completionDate != changed.completionDate)
        setCompletion(document, changed.isCompleted, changed.completionDate, now);
    if (original.dueDateComponents != changed.dueDateComponents) setDue(document, changed.dueDateComponents);

    setProperty(document, QStringLiteral("LAST-MODIFIED"), icalproperty_new_lastmodified(utcTime(now)));
    setProperty(document, QStringLiteral("DTSTAMP"), icalproperty_new_dtstamp(utcTime(now)));
    // A count at its limit stays there.
    const int sequence = state.sequence < std::numeric_limits<int>::max() ? state.sequence + 1 : state.sequence;
    setProperty(document, QStringLiteral("SEQUENCE"), icalproperty_new_sequence(sequence));

    // A leading byte-order mark stays, like every other byte not changed.
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    const QByteArray out = (current.startsWith(byteOrderMark) ? byteOrderMark : QByteArray()) + join(document);
    // The edit must leave a file that reads as the reminder meant: the changed
    // fields as changed and every other as the file had it. A file laid out
    // so that a line cannot be put in its place (a VTODO never closed, say) is
    // refused rather than saved without the change.
    const ReadResult check = read(out);
    if (!check.reminder) {
        if (problem) *problem = QStringLiteral("the changed reminder could not be written back: %1").arg(check.problem);
        return {};
    }
    Reminder expected = *state.reminder;
    if (original.title != changed.title) expected.title = storedText(changed.title);
    if (original.notes != changed.notes) expected.notes = storedText(changed.notes);
    if (original.priority != changed.priority) expected.priority = std::clamp(changed.priority, 0, 9);
    if (original.isCompleted != changed.isCompleted || original.completionDate != changed.completionDate) {
        expected.isCompleted = changed.isCompleted;
        expected.completionDate =
            changed.isCompleted ? std::optional<QDateTime>(changed.completionDate.value_or(now)) : std::nullopt;
    }
    if (original.dueDateComponents != changed.dueDateComponents)
        expected.dueDateComponents = writtenDue(changed.dueDateComponents);
    QString field = differingField(*check.reminder, expected);
    if (field.isEmpty() && storedSeconds(check.reminder->lastModifiedDate) != storedSeconds(now))
        field = QStringLiteral("LAST-MODIFIED");
    if (field.isEmpty() && check.sequence != sequence) field = QStringLiteral("SEQUENCE");
    if (!field.isEmpty()) {
        if (problem) *problem = QStringLiteral("the file's layout keeps the change from being written (%1)").arg(field);
        return {};
    }
    return out;
}

QByteArray VtodoFile::create(const Reminder& reminder, const QDateTime& now) {
    configureLibrary();
    ComponentHandle calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Brevant//Brevant//EN"));
    icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
    icalcomponent_add_component(calendar.get(), todo);
    icalcomponent_set_uid(todo, reminder.calendarItemIdentifier.toUtf8().constData());
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(utcTime(now)));
    icalcomponent_add_property(todo, icalproperty_new_created(utcTime(reminder.creationDate.value_or(now))));
    icalcomponent_add_property(todo, icalproperty_new_lastmodified(utcTime(now)));
    icalcomponent_add_property(todo, icalproperty_new_sequence(0));
    if (reminder.title) icalcomponent_add_property(todo, icalproperty_new_summary(reminder.title->toUtf8().constData()));
    if (reminder.notes)
        icalcomponent_add_property(todo, icalproperty_new_description(reminder.notes->toUtf8().constData()));
    if (reminder.priority > 0)
        icalcomponent_add_property(todo, icalproperty_new_priority(std::clamp(reminder.priority, 0, 9)));
    if (reminder.isCompleted) {
        icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_COMPLETED));
        icalcomponent_add_property(todo, icalproperty_new_completed(utcTime(reminder.completionDate.value_or(now))));
        icalcomponent_add_property(todo, icalproperty_new_percentcomplete(100));
    } else {
        icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    }
    if (reminder.dueDateComponents && reminder.dueDateComponents->hasCalendar) {
        icalproperty* due = icalproperty_new_due(dueTime(*reminder.dueDateComponents));
        const auto& zone = reminder.dueDateComponents->timeZoneId;
        if (reminder.dueDateComponents->hour && zone && *zone != "UTC")
            icalproperty_add_parameter(due, icalparameter_new_tzid(zone->constData()));
        icalcomponent_add_property(todo, due);
    }
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

namespace {

// The occurrence after the current one of a repeating VTODO, by its rules:
// the series starts at DTSTART (else DUE) and the current occurrence is the
// last one not after the current due date (else DTSTART).
struct Advance {
    icaltimetype start;     // the current occurrence as the rules give it
    icaltimetype next;      // the next one
    std::optional<icaltimetype> dtstart;
    std::optional<icaltimetype> due;
    QList<icalrecurrencetype> rules;
};

bool excluded(icalcomponent* todo, const icaltimetype& time) {
    for (icalproperty* exdate = icalcomponent_get_first_property(todo, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(todo, ICAL_EXDATE_PROPERTY)) {
        if (icaltime_compare(icalproperty_get_exdate(exdate), time) == 0) return true;
    }
    return false;
}

// A series running far longer than anyone keeps reminders has no next
// occurrence worth computing.
constexpr int maximumOccurrences = 1000000;

std::optional<Advance> nextOccurrence(icalcomponent* todo) {
    Advance advance;
    if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY))
        advance.dtstart = icalproperty_get_dtstart(p);
    if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        advance.due = icalproperty_get_due(p);
    for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_RRULE_PROPERTY))
        advance.rules.append(icalproperty_get_rrule(p));
    if (advance.rules.isEmpty() || (!advance.dtstart && !advance.due)) return std::nullopt;
    const icaltimetype origin = advance.dtstart ? *advance.dtstart : *advance.due;
    const icaltimetype current = advance.due ? *advance.due : *advance.dtstart;
    advance.start = origin;
    std::optional<icaltimetype> next;
    for (const icalrecurrencetype& rule : advance.rules) {
        icalrecur_iterator* iterator = icalrecur_iterator_new(rule, origin);
        if (!iterator) continue;
        for (int n = 0; n < maximumOccurrences; ++n) {
            const icaltimetype occurrence = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(occurrence)) break;
            if (icaltime_compare(occurrence, current) <= 0) {
                if (icaltime_compare(occurrence, advance.start) > 0) advance.start = occurrence;
                continue;
            }
            if (excluded(todo, occurrence)) continue;
            if (!next || icaltime_compare(occurrence, *next) < 0) next = occurrence;
            break;
        }
        icalrecur_iterator_free(iterator);
    }
    if (!next) return std::nullopt;
    advance.next = *next;
    return advance;
}

// How many occurrences of a rule fall at or after `from`: what COUNT says
// once the series starts there, so the rule keeps exactly the occurrences
// it had left.
int occurrencesFrom(const icalrecurrencetype& rule, const icaltimetype& origin, const icaltimetype& from) {
    icalrecur_iterator* iterator = icalrecur_iterator_new(rule, origin);
    if (!iterator) return 0;
    int left = 0;
    for (int n = 0; n < maximumOccurrences; ++n) {
        const icaltimetype occurrence = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(occurrence)) break;
        if (icaltime_compare(occurrence, from) >= 0) ++left;
    }
    icalrecur_iterator_free(iterator);
    return left;
}

// A date or time written in the form the property had: its own zone
// (through its TZID parameter), UTC, floating or a whole day.
icalproperty* movedTime(icalproperty* original, const icaltimetype& was, icaltimetype time,
                        icalproperty* (*make)(icaltimetype)) {
    if (time.is_date) {
        time.zone = nullptr;
    } else if (icaltime_is_utc(was)) {
        time = icaltime_convert_to_zone(time, icaltimezone_get_utc_timezone());
    } else {
        time.zone = nullptr;
    }
    icalproperty* property = make(time);
    icalparameter* tzid = icalproperty_get_first_parameter(original, ICAL_TZID_PARAMETER);
    if (tzid && !time.is_date) icalproperty_add_parameter(property, icalparameter_new_tzid(icalparameter_get_tzid(tzid)));
    return property;
}

// Replaces the VTODO's RRULE lines, in order, with the given rules; a rule
// given as none is removed.
void setRules(Document& document, const QList<std::optional<icalrecurrencetype>>& rules) {
    const TodoRange range = todoRange(document);
    QList<int> lines;
    for (int index : range.properties) {
        if (document.lines[index].name == QLatin1String("RRULE")) lines.append(index);
    }
    for (qsizetype k = std::min(lines.size(), rules.size()) - 1; k >= 0; --k) {
        if (!rules[k]) {
            document.lines.removeAt(lines[k]);
            continue;
        }
        PropertyHandle property(icalproperty_new_rrule(*rules[k]));
        document.lines[lines[k]] = contentLine(property.get(), document, {});
    }
}

QByteArray withMark(const QByteArray& original, const Document& document) {
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    return (original.startsWith(byteOrderMark) ? byteOrderMark : QByteArray()) + join(document);
}

}  // namespace

std::optional<VtodoFile::Occurrences> VtodoFile::completeOccurrence(const QByteArray& completed,
                                                                   const QString& copyIdentifier,
                                                                   const QDateTime& now, QString* problem) {
    Parsed parsed = parse(completed);
    if (!parsed.todo) return std::nullopt;
    icalcomponent* todo = parsed.todo;
    const std::optional<Advance> advance = nextOccurrence(todo);
    if (!advance) return std::nullopt;
    const QByteArrayView text = withoutByteOrderMarks(completed);

    Occurrences out;
    // The occurrence done: a reminder of its own, no longer repeating, and
    // tied to the series by nothing another client would read as a subtask.
    Document copy = split(text);
    // Edited occurrences belong to the series, which keeps them.
    keepOnlyMaster(copy);
    setProperty(copy, QStringLiteral("UID"), icalproperty_new_uid(copyIdentifier.toUtf8().constData()));
    for (const char* name : {"RRULE", "RDATE", "EXDATE", "RECURRENCE-ID"})
        setProperty(copy, QString::fromLatin1(name), nullptr);
    setProperty(copy, QStringLiteral("SEQUENCE"), icalproperty_new_sequence(0));
    setProperty(copy, QStringLiteral("CREATED"), icalproperty_new_created(utcTime(now)));
    out.completedCopy = withMark(completed, copy);

    // The series, open again at its next occurrence. DUE keeps its distance
    // from the occurrence's start.
    Document series = split(text);
    setCompletion(series, false, std::nullopt, now);
    if (advance->dtstart) {
        setProperty(series, QStringLiteral("DTSTART"),
                    movedTime(icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY), *advance->dtstart, advance->next,
                              icalproperty_new_dtstart));
    }
    if (advance->due) {
        icaltimetype due = icaltime_add(advance->next, icaltime_subtract(*advance->due, advance->start));
        if (advance->due->is_date) due.is_date = 1;
        else if (advance->due->zone != advance->next.zone && advance->due->zone)
            due = icaltime_convert_to_zone(due, const_cast<icaltimezone*>(advance->due->zone));
        setProperty(series, QStringLiteral("DUE"),
                    movedTime(icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY), *advance->due, due,
                              icalproperty_new_due));
    }
    // DTSTART moves to the next occurrence, so each COUNT becomes the number
    // of occurrences the rule has left from there.
    const icaltimetype origin = advance->dtstart ? *advance->dtstart : *advance->due;
    QList<std::optional<icalrecurrencetype>> rules;
    bool counted = false;
    for (icalrecurrencetype rule : advance->rules) {
        if (rule.count <= 0) {
            rules.append(rule);
            continue;
        }
        counted = true;
        rule.count = occurrencesFrom(rule, origin, advance->next);
        rules.append(rule.count > 0 ? std::optional<icalrecurrencetype>(rule) : std::nullopt);
    }
    if (counted) setRules(series, rules);
    out.series = withMark(completed, series);

    for (const QByteArray* bytes : {&out.completedCopy, &out.series}) {
        const ReadResult check = read(*bytes);
        if (!check.reminder) {
            if (problem) *problem = QStringLiteral("the next occurrence could not be written: %1").arg(check.problem);
            return Occurrences{};
        }
    }
    return out;
}
