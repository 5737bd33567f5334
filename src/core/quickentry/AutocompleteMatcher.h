#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// What an autocomplete field lists and what it emphasises in a row.
class AutocompleteMatcher {
public:
    static constexpr int emptyFieldLimit = 8;
    static constexpr int matchLimit = 5;

    // With an empty text (blanks count as text) the first eight suggestions;
    // otherwise the first five that contain the text anywhere, letter case
    // folded under `locale` (accents still count). The given order is kept.
    static QStringList filteredSuggestions(const QString& text, const QStringList& suggestions,
                                           const QLocale& locale = QLocale());

    struct Range {
        qsizetype start;
        qsizetype length;
        friend bool operator==(const Range&, const Range&) = default;
    };
    // The first occurrence of `highlight` in `text`, letter case ignored
    // without regard to the locale; none for an empty highlight or no match.
    static std::optional<Range> highlightRange(const QString& text, const QString& highlight);
};
