#include "core/plaintext/PlainTextTaskParser.h"

#include "core/model/PlainTextWorkItem.h"
#include "core/services/Utf16Repair.h"

#include <QRegularExpression>
#include <QUuid>

namespace {

const QString kOpenPrefix = QStringLiteral("- [ ] ");

// LF, VT, FF, CR, NEL, LS, PS.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// White space as QString::trimmed() sees it. PCRE's \s also takes U+180E
// (no longer a space in Unicode), which would make a line read differently
// from the same text trimmed.
#define BREVANT_SPACE "[^\\S\\x{180E}]"

// "-", optional white space, a box holding exactly one of " ", "x", "X", then
// the content. The content runs to the end of the line (a line holds no break).
const QRegularExpression& checkboxPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("^(-" BREVANT_SPACE "*\\[([ xX])\\])" BREVANT_SPACE "*(.*)$"),
                              QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

// "-", white space, then at least two characters, the first not "[".
const QRegularExpression& bulletPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("^-" BREVANT_SPACE "+([^\\[].+)$"),
                              QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

#undef BREVANT_SPACE

// Removes each hashtag and the white space right before it. The places are
// found from the hashtag words themselves: every "#" followed by a word
// character starts a hashtag, and hashtags never overlap, so the next
// occurrence of "#word" after the previous one is the next hashtag.
QString removeHashtags(const QString& text, const QStringList& words) {
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (const QString& word : words) {
        const QString tag = QLatin1Char('#') + word;
        const qsizetype at = text.indexOf(tag, copied);
        if (at < 0) break;  // cannot happen for words taken from this text
        qsizetype start = at;
        while (start > copied && text.at(start - 1).isSpace()) --start;
        out.append(QStringView(text).mid(copied, start - copied));
        copied = at + tag.size();
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

}  // namespace

QList<ParsedPlainTextTask> PlainTextTaskParser::parseTaskList(const QString& text) const {
    return readTaskList(text).tasks;
}

ParsedPlainTextTaskList PlainTextTaskParser::readTaskList(const QString& pasted) const {
    const QString text = withUnpairedSurrogatesReplaced(pasted);
    ParsedPlainTextTaskList result;
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (true) {
        qsizetype end = start;
        while (end < size && !isLineBreak(text.at(end))) ++end;

        const QStringView trimmed = QStringView(text).mid(start, end - start).trimmed();
        if (trimmed.isEmpty()) {
            ++result.blankLineCount;
        } else if (++result.taskLineCount > taskLineLimit) {
            // Counted, not read: the whole text is scanned only to say how much was left out.
            ++result.droppedTaskLineCount;
        } else {
            const QString line = trimmed.toString();
            if (std::optional<ParsedPlainTextTask> task = parseTaskLine(line)) {
                result.tasks.append(*task);
            } else {
                CleanText clean = extractHashtagsAndCleanText(line);
                result.tasks.append({clean.text, false, clean.hashtags, kOpenPrefix + line});
            }
        }

        if (end >= size) break;
        start = end + 1;
        // CR LF is one break, not two.
        if (text.at(end) == QLatin1Char('\r') && start < size && text.at(start) == QLatin1Char('\n')) ++start;
    }
    if (result.isLimited()) {
        warning(QStringLiteral("Task import limited: Processing %1 out of %2 lines")
                    .arg(logging::argText(taskLineLimit), logging::argText(result.taskLineCount)));
    }
    return result;
}

std::optional<ParsedPlainTextTask> PlainTextTaskParser::parseTaskLine(const QString& given) const {
    if (!given.startsWith(QLatin1Char('-'))) return std::nullopt;
    const QString line = withUnpairedSurrogatesReplaced(given);

    const QRegularExpressionMatch box = checkboxPattern().match(line);
    if (box.hasMatch()) {
        const QString content = box.captured(3).trimmed();
        const bool completed = box.captured(2).toLower() == QLatin1String("x");
        const QStringList hashtags = extractHashtags(content);
        const QString text = hashtags.isEmpty() ? content : removeHashtags(content, hashtags).trimmed();
        return ParsedPlainTextTask{text, completed, hashtags, line};
    }

    // A bullet, or any other line that begins with "-" ("-Task", "- [] Task",
    // a lone "-"): the rest of the line is an open task. Both give the same
    // result for a bullet line.
    const QRegularExpressionMatch bullet = bulletPattern().match(line);
    const QString content = (bullet.hasMatch() ? bullet.captured(1) : line.mid(1)).trimmed();
    const QStringList hashtags = extractHashtags(content);
    const QString text = hashtags.isEmpty() ? content : removeHashtags(content, hashtags).trimmed();
    return ParsedPlainTextTask{text, false, hashtags, kOpenPrefix + content};
}

QStringList PlainTextTaskParser::extractHashtags(const QString& text) const {
    return PlainTextWorkItem::extractHashtags(text);
}

PlainTextTaskParser::CleanText PlainTextTaskParser::extractHashtagsAndCleanText(const QString& text) const {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    const QStringList hashtags = extractHashtags(trimmed);
    if (hashtags.isEmpty()) return {trimmed, {}};
    return {removeHashtags(trimmed, hashtags).trimmed(), hashtags};
}

std::shared_ptr<PlainTextWorkItem> PlainTextTaskParser::createWorkItem(const ParsedPlainTextTask& parsed) const {
    const QString id =
        QStringLiteral("plaintext-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return std::make_shared<PlainTextWorkItem>(id, parsed.text, std::nullopt, std::nullopt, std::nullopt,
                                               WorkItem::currentTime(), std::nullopt, false, nullptr, nullptr,
                                               parsed.isCompleted, false, std::nullopt, std::nullopt, std::nullopt,
                                               parsed.hashtags, parsed.originalLine);
}
