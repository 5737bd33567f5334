/*
 * Keeps a task's hashtags and source line beside the common fields, finds hashtags in text, and
 * writes the task out as a checklist line. The hashtag list and the name are stored apart:
 * changing one does not update the other here. formattedText brings them together by extracting
 * the tags already in the name and appending only the rest.
 */
#include "core/model/PlainTextWorkItem.h"

#include <QRegularExpression>

// A missing modification date becomes the time of construction, so a task loaded without one looks
// as if it had just changed.
PlainTextWorkItem::PlainTextWorkItem(const QString& id, const QString& name, const OptionalText& note,
                                     const OptionalDate& dueDate, const OptionalDate& completionDate,
                                     const QDateTime& creationDate, const OptionalDate& modificationDate,
                                     bool isFlagged, const ProjectPtr& project, const TagPtr& tag, bool isComplete,
                                     bool isBlocked, const OptionalText& blockReason, const OptionalDate& deferDate,
                                     std::optional<EisenhowerPriority> eisenhowerPriority,
                                     const QStringList& hashtags, const OptionalText& originalText)
    : StoredWorkItem({id, name, note, dueDate, completionDate, creationDate,
                      modificationDate ? modificationDate : OptionalDate(currentTime()), isFlagged, project, tag,
                      isComplete, isBlocked, blockReason, deferDate, eisenhowerPriority}),
      m_hashtags(hashtags),
      m_originalText(originalText) {
    // A load builds thousands: the text is put together only when it is written.
    if (logging::isLogged(LogOperation::debug))
        debug(QStringLiteral("Creating PlainTextWorkItem with id: ") + id + QStringLiteral(", name: ") + name);
}

// The member, the signal and the Field value must all name the same property; keep them in step
// when copying a setter.
void PlainTextWorkItem::setHashtags(const QStringList& hashtags) {
    writeField(m_hashtags, hashtags, &PlainTextWorkItem::hashtagsChanged, Field::hashtags);
}

void PlainTextWorkItem::setOriginalText(const OptionalText& text) {
    writeField(m_originalText, text, &PlainTextWorkItem::originalTextChanged, Field::originalText);
}

QStringList PlainTextWorkItem::extractHashtags(const QString& text) {
    // A word character as the usual Unicode regular-expression engines define
    // \w: letters (with letter numbers), combining marks, decimal digits,
    // connector punctuation and the two joiners. PCRE's own \w leaves out the
    // marks, which would cut "#हिन्दी" short.
    static const QRegularExpression pattern(
        QStringLiteral("#([\\p{L}\\p{Nl}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    // "Call #home #a-b" gives "home" and "a", since a hyphen ends the word. Nothing is required
    // before the "#", so "x#y" gives "y"; a lone "#" gives nothing.
    QStringList words;
    if (!pattern.isValid()) return words;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.hasCaptured(1)) words.append(match.captured(1));
    }
    return words;
}

// An open task named "Buy milk #home" with the hashtags home and shop becomes "- [ ] Buy milk
// #home #shop".
QString PlainTextWorkItem::formattedText() const {
    const QString prefix = isComplete() ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
    QString body = name();
    const QStringList present = extractHashtags(body);
    // Whole words are compared, case included: "home" is still missing from a name that holds only
    // "#homework" or "#Home".
    QStringList missing;
    for (const QString& tag : m_hashtags)
        if (!present.contains(tag)) missing.append(QLatin1Char('#') + tag);
    if (!missing.isEmpty()) {
        // Without a space the first added tag would run into the last word, as in "milk#shop"; a
        // name that already ends in one gets no second.
        if (!body.endsWith(QLatin1Char(' '))) body += QLatin1Char(' ');
        body += missing.join(QLatin1Char(' '));
    }
    return prefix + body;
}

// Tags are quoted but not escaped, and an empty list prints as [].
QString PlainTextWorkItem::debugDescription() const {
    QStringList quoted;
    for (const QString& tag : m_hashtags) quoted.append(QLatin1Char('"') + tag + QLatin1Char('"'));
    const QString tail = QStringLiteral(", isComplete: ") +
                         (isComplete() ? QStringLiteral("true") : QStringLiteral("false")) +
                         QStringLiteral(", hashtags: [") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]");
    return debugText(QStringLiteral("PlainTextWorkItem"), {}, tail);
}
