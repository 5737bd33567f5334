#include "core/quickentry/NaturalLanguageParser.h"

#include "core/services/Utf16Repair.h"
#include "core/services/ZonedDays.h"
#include "platform/Clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

constexpr auto kPlain = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCaseless = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

const QString kWeekdays = QStringLiteral("(monday|tuesday|wednesday|thursday|friday|saturday|sunday)");

// A word character as Unicode sees it: letters, marks, decimal digits and
// connectors. PCRE's own \w leaves out combining marks, which would cut
// "#café" typed with a combining accent, or a Devanagari word, short.
const QString kWordChar = QStringLiteral("[\\p{L}\\p{Nl}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]");
const QString kStartOfWord = QStringLiteral("(?<!") + kWordChar + QStringLiteral(")");
const QString kEndOfWord = QStringLiteral("(?!") + kWordChar + QStringLiteral(")");

// A phrase found only as whole words, in any letter case.
QRegularExpression wholeWords(const QString& phrase) {
    return QRegularExpression(kStartOfWord + QRegularExpression::escape(phrase) + kEndOfWord, kCaseless);
}

QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions options) {
    QRegularExpression re(pattern, options);
    // Compile now, once, so that threads sharing the tables never race to do it.
    re.optimize();
    return re;
}

struct SourceKeyword {
    QRegularExpression pattern;
    TaskManagerType type;
};

struct TagKeyword {
    QString tag;
    QRegularExpression pattern;
};

struct DueWord {
    QRegularExpression pattern;
    int days;
};

// The parser's constant tables; built once and only read afterwards.
struct Patterns {
    QList<SourceKeyword> sources;
    QRegularExpression hashTag;
    QRegularExpression tagList;
    QList<TagKeyword> tagKeywords;
    QRegularExpression bracketProject;
    QList<QRegularExpression> projectPhrases;
    QList<DueWord> dueWords;
    QRegularExpression dueWeekday;
    QRegularExpression daysFromNow;
    QList<QRegularExpression> deferPhrases;

    Patterns() {
        const std::pair<const char*, TaskManagerType> sourceTable[] = {
            {"in omnifocus", TaskManagerType::omniFocus}, {"to omnifocus", TaskManagerType::omniFocus},
            {"using omnifocus", TaskManagerType::omniFocus}, {"in reminders", TaskManagerType::reminders},
            {"to reminders", TaskManagerType::reminders}, {"using reminders", TaskManagerType::reminders},
        };
        for (const auto& [keyword, type] : sourceTable) {
            QRegularExpression re = wholeWords(QString::fromLatin1(keyword));
            re.optimize();
            sources.append({re, type});
        }

        hashTag = compiled(QStringLiteral("#(") + kWordChar + QStringLiteral("+)"), kPlain);
        tagList = compiled(kStartOfWord + QStringLiteral("tags?:\\s*([^\\s,]+(?:,\\s*[^\\s,]+)*)"), kCaseless);
        for (const char* keyword : {"urgent", "important", "work", "personal", "health"}) {
            QRegularExpression re = wholeWords(QString::fromLatin1(keyword));
            re.optimize();
            tagKeywords.append({QString::fromLatin1(keyword), re});
        }

        bracketProject = compiled(QStringLiteral("\\[([^\\]]+)\\]"), kPlain);
        // The words that end a project name are looked at, not taken: "in
        // project Garden due friday" must leave "due friday" for the date step.
        const QString ending =
            QStringLiteral("(?=\\s+(?:in|to|using|due|defer|start|begin|tags?:|#|\\[)|$)");
        projectPhrases = {
            compiled(kStartOfWord + QStringLiteral("for project\\s+([^#\\[\\n]+?)") + ending, kCaseless),
            compiled(kStartOfWord + QStringLiteral("in project\\s+([^#\\[\\n]+?)") + ending, kCaseless),
            compiled(kStartOfWord + QStringLiteral("project:\\s*([^,#\\[\\n]+)"), kCaseless),
        };

        const std::pair<const char*, int> dueTable[] = {
            {"due tomorrow", 1}, {"due today", 0}, {"by tomorrow", 1},
            {"tomorrow", 1},     {"by today", 0},  {"today", 0},
        };
        for (const auto& [phrase, days] : dueTable) {
            QRegularExpression re = wholeWords(QString::fromLatin1(phrase));
            re.optimize();
            dueWords.append({re, days});
        }
        dueWeekday = compiled(kStartOfWord + QStringLiteral("(?:due|by)\\s+") + kWeekdays + kEndOfWord, kCaseless);
        daysFromNow = compiled(kStartOfWord + QStringLiteral("in (\\d+) days?") + kEndOfWord, kCaseless);

        for (const char* lead : {"start on", "begin", "defer until", "not before"}) {
            deferPhrases.append(compiled(kStartOfWord + QString::fromLatin1(lead) + QStringLiteral("\\s+") + kWeekdays +
                                             kEndOfWord,
                                         kCaseless));
        }
    }
};

const Patterns& patterns() {
    static const Patterns shared;
    return shared;
}

void removeMatch(QString& text, const QRegularExpressionMatch& match) {
    text.remove(match.capturedStart(0), match.capturedLength(0));
}

// The working text of the tag step, with each character's place in the text
// the step started from, so tags from the three passes can be put back in the
// order they were typed.
class TagText {
public:
    explicit TagText(const QString& text) : m_text(text) {
        m_origin.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) m_origin[i] = i;
    }

    const QString& text() const { return m_text; }
    qsizetype originOf(qsizetype index) const { return index < m_origin.size() ? m_origin[index] : m_origin.size(); }

    // Removes the whole matches (sorted, not overlapping) in one pass, so a
    // line with thousands of tags stays linear.
    void removeMatches(const QList<QRegularExpressionMatch>& matches) {
        if (matches.isEmpty()) return;
        QString text;
        QList<qsizetype> origin;
        text.reserve(m_text.size());
        origin.reserve(m_origin.size());
        qsizetype from = 0;
        for (const QRegularExpressionMatch& m : matches) {
            const qsizetype start = m.capturedStart(0);
            text.append(QStringView(m_text).mid(from, start - from));
            origin.append(m_origin.mid(from, start - from));
            from = m.capturedEnd(0);
        }
        text.append(QStringView(m_text).mid(from));
        origin.append(m_origin.mid(from));
        m_text = std::move(text);
        m_origin = std::move(origin);
    }

private:
    QString m_text;
    QList<qsizetype> m_origin;
};

QList<QRegularExpressionMatch> allMatches(const QRegularExpression& re, const QString& text) {
    QList<QRegularExpressionMatch> result;
    auto it = re.globalMatch(text);
    while (it.hasNext()) result.append(it.next());
    return result;
}

struct FoundTag {
    QString name;
    qsizetype position;
};

}  // namespace

NaturalLanguageParser::NaturalLanguageParser()
    : NaturalLanguageParser([] { return ::Clock::shared().now(); }, QCalendar(), QTimeZone::systemTimeZone(),
                            QLocale()) {}

NaturalLanguageParser::NaturalLanguageParser(NowProvider clock, QCalendar calendar, QTimeZone timeZone, QLocale locale)
    : m_clock(std::move(clock)), m_calendar(calendar), m_timeZone(std::move(timeZone)), m_locale(std::move(locale)) {
    patterns();
}

ParsedTask NaturalLanguageParser::parseTask(const QString& input) const {
    QString text = withUnpairedSurrogatesReplaced(input).trimmed();
    ParsedTask result;
    result.taskManager = extractTaskManager(text);
    result.tags = extractTags(text);
    result.project = extractProject(text);
    // One reading of the clock per line, so "today" and a weekday agree
    // even when the line is parsed at the stroke of midnight.
    const QDateTime current = now();
    result.dueDate = extractDueDate(text, current);
    result.deferDate = extractDeferDate(text, current);
    result.name = cleanTaskName(text);
    return result;
}

QDateTime NaturalLanguageParser::now() const {
    const QDateTime instant = m_clock ? m_clock() : ::Clock::shared().now();
    return instant.toTimeZone(m_timeZone);
}

std::optional<QDateTime> NaturalLanguageParser::daysFromNow(const QDateTime& start, qint64 days) {
    // Far beyond any date the clock can express; keeps the day sums from
    // overflowing before Qt checks the range.
    constexpr qint64 kLimit = qint64(1) << 40;
    if (days > kLimit || days < -kLimit) return std::nullopt;
    if (days == 0) return start;
    // Adding days keeps the clock time; across a daylight-saving change the
    // instant moves by 23 or 25 hours, and a time the change skips moves past it.
    const QDateTime result = addCalendarDays(start, days);
    if (!result.isValid()) return std::nullopt;
    // Dates outside years 1 to 9999 have no ISO text and no place in the
    // sources' date fields.
    const int year = result.date().year();
    if (year < 1 || year > 9999) return std::nullopt;
    return result;
}

std::optional<QDateTime> NaturalLanguageParser::dateForNextWeekday(const QString& weekdayName,
                                                                  const QDateTime& now) const {
    static const QStringList names = {QStringLiteral("sunday"),   QStringLiteral("monday"), QStringLiteral("tuesday"),
                                      QStringLiteral("wednesday"), QStringLiteral("thursday"),
                                      QStringLiteral("friday"),   QStringLiteral("saturday")};
    const qsizetype index = names.indexOf(weekdayName.toLower());
    if (index < 0) return std::nullopt;
    const int target = int(index) + 1;  // sunday 1 ... saturday 7
    const int dayOfWeek = m_calendar.dayOfWeek(now.date());  // monday 1 ... sunday 7
    if (dayOfWeek < 1 || dayOfWeek > 7) return std::nullopt;
    const int today = dayOfWeek % 7 + 1;
    const int difference = target - today;
    // Naming today's weekday means the same day next week.
    return daysFromNow(now, difference > 0 ? difference : difference + 7);
}

std::optional<TaskManagerType> NaturalLanguageParser::extractTaskManager(QString& text) const {
    for (const SourceKeyword& keyword : patterns().sources) {
        if (!keyword.pattern.match(text).hasMatch()) continue;
        text.remove(keyword.pattern);
        return keyword.type;
    }
    return std::nullopt;
}

QStringList NaturalLanguageParser::extractTags(QString& text) const {
    const Patterns& p = patterns();
    TagText working(text);
    QList<FoundTag> found;

    // #word, anywhere.
    const QList<QRegularExpressionMatch> hashMatches = allMatches(p.hashTag, working.text());
    for (const QRegularExpressionMatch& m : hashMatches) {
        found.append({m.captured(1), working.originOf(m.capturedStart(0))});
    }
    working.removeMatches(hashMatches);

    // "tag: a, b" and "tags: a,b".
    const QList<QRegularExpressionMatch> listMatches = allMatches(p.tagList, working.text());
    for (const QRegularExpressionMatch& m : listMatches) {
        const QString list = m.captured(1);
        const qsizetype listStart = m.capturedStart(1);
        qsizetype pieceStart = 0;
        while (pieceStart <= list.size()) {
            qsizetype comma = list.indexOf(QLatin1Char(','), pieceStart);
            if (comma < 0) comma = list.size();
            qsizetype first = pieceStart;
            qsizetype last = comma;
            auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
            while (first < last && isBlank(list.at(first))) ++first;
            while (last > first && isBlank(list.at(last - 1))) --last;
            if (last > first) found.append({list.mid(first, last - first), working.originOf(listStart + first)});
            pieceStart = comma + 1;
        }
    }
    working.removeMatches(listMatches);

    // The five keywords, as whole words.
    for (const TagKeyword& keyword : p.tagKeywords) {
        const QList<QRegularExpressionMatch> matches = allMatches(keyword.pattern, working.text());
        if (matches.isEmpty()) continue;
        found.append({keyword.tag, working.originOf(matches.first().capturedStart(0))});
        working.removeMatches(matches);
    }

    std::stable_sort(found.begin(), found.end(),
                     [](const FoundTag& a, const FoundTag& b) { return a.position < b.position; });
    QStringList tags;
    QStringList seen;  // canonical forms, so "é" typed two ways counts once
    for (const FoundTag& tag : found) {
        const QString canonical = tag.name.normalized(QString::NormalizationForm_C);
        if (seen.contains(canonical)) continue;
        seen.append(canonical);
        tags.append(tag.name);
    }
    text = working.text();
    return tags;
}

std::optional<QString> NaturalLanguageParser::extractProject(QString& text) const {
    const Patterns& p = patterns();
    const QRegularExpressionMatch bracket = p.bracketProject.match(text);
    if (bracket.hasMatch()) {
        const QString project = bracket.captured(1);
        removeMatch(text, bracket);
        return project;
    }
    for (const QRegularExpression& phrase : p.projectPhrases) {
        const QRegularExpressionMatch m = phrase.match(text);
        if (!m.hasMatch()) continue;
        QString project = m.captured(1);
        qsizetype first = 0;
        qsizetype last = project.size();
        auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (first < last && isBlank(project.at(first))) ++first;
        while (last > first && isBlank(project.at(last - 1))) --last;
        removeMatch(text, m);
        return project.mid(first, last - first);
    }
    return std::nullopt;
}

std::optional<QDateTime> NaturalLanguageParser::extractDueDate(QString& text, const QDateTime& now) const {
    const Patterns& p = patterns();
    for (const DueWord& word : p.dueWords) {
        if (!word.pattern.match(text).hasMatch()) continue;
        text.remove(word.pattern);
        return daysFromNow(now, word.days);
    }

    const QRegularExpressionMatch weekday = p.dueWeekday.match(text);
    if (weekday.hasMatch()) {
        const QString name = weekday.captured(1);
        removeMatch(text, weekday);
        return dateForNextWeekday(name, now);
    }

    const QRegularExpressionMatch count = p.daysFromNow.match(text);
    if (count.hasMatch()) {
        const QString digits = count.captured(1);
        // \d also matches other scripts' digits; only 0-9 count as a number.
        const bool ascii = std::all_of(digits.cbegin(), digits.cend(),
                                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
        bool ok = false;
        const qint64 days = ascii ? digits.toLongLong(&ok) : 0;
        if (!ok) return std::nullopt;
        // A count past any date a task can hold is not a date: the words stay in the name.
        const std::optional<QDateTime> due = daysFromNow(now, days);
        if (due) removeMatch(text, count);
        return due;
    }
    return std::nullopt;
}

std::optional<QDateTime> NaturalLanguageParser::extractDeferDate(QString& text, const QDateTime& now) const {
    for (const QRegularExpression& phrase : patterns().deferPhrases) {
        const QRegularExpressionMatch m = phrase.match(text);
        if (!m.hasMatch()) continue;
        const QString name = m.captured(1);
        removeMatch(text, m);
        return dateForNextWeekday(name, now);
    }
    return std::nullopt;
}

QString NaturalLanguageParser::cleanTaskName(const QString& text) {
    // Trims and folds every run of white space, line breaks included, to one blank.
    return text.simplified();
}
