/*
 * Picks the suggestions that fit a typed text and locates the part of a row to emphasise, without
 * keeping state between calls.
 */
#include "core/quickentry/AutocompleteMatcher.h"

QStringList AutocompleteMatcher::filteredSuggestions(const QString& text, const QStringList& suggestions,
                                                     const QLocale& locale) {
    if (text.isEmpty()) return suggestions.mid(0, emptyFieldLimit);
    const QString needle = locale.toLower(text);
    QStringList matches;
    for (const QString& suggestion : suggestions) {
        if (!locale.toLower(suggestion).contains(needle)) continue;
        matches.append(suggestion);
        // Checked right after appending, so the scan stops at the last match allowed.
        if (matches.size() == matchLimit) break;
    }
    return matches;
}

std::optional<AutocompleteMatcher::Range> AutocompleteMatcher::highlightRange(const QString& text,
                                                                            const QString& highlight) {
    // An empty string would otherwise be found at 0 and give a zero-length range.
    if (highlight.isEmpty()) return std::nullopt;
    const qsizetype start = text.indexOf(highlight, 0, Qt::CaseInsensitive);
    if (start < 0) return std::nullopt;
    return Range{start, highlight.size()};
}
