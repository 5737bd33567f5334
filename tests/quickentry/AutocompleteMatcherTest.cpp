/*
 * Checks the two halves of autocompletion: which suggestions are listed for a typed text, and
 * which part of a listed row is emphasised. Filtering takes a locale for its letter case and caps
 * the list, while the emphasis ignores the locale and returns one range or nothing. The two can
 * therefore disagree about the same row.
 */
#include "core/quickentry/AutocompleteMatcher.h"

#include <gtest/gtest.h>

namespace {
// Numbered from 1, so numbered(5) equals the first five entries of numbered(12), and a comparison
// checks the cut and the order together.
QStringList numbered(int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i) list.append(QStringLiteral("Project %1").arg(i));
    return list;
}
}  // namespace

TEST(AutocompleteMatcher, EightWhenEmptyFiveMatchesOtherwiseInTheGivenOrder) {
    EXPECT_EQ(AutocompleteMatcher::filteredSuggestions({}, numbered(12)), numbered(8));
    EXPECT_EQ(AutocompleteMatcher::filteredSuggestions({}, numbered(3)), numbered(3));
    EXPECT_EQ(AutocompleteMatcher::filteredSuggestions(QStringLiteral("PROJECT"), numbered(12)), numbered(5));
    // "err" may stand anywhere in a suggestion, as in "Ferry". The matches keep the order of this
    // list; one at the start of a word gains no better place.
    const QStringList names{"Errands", "Home", "Garden errands", "Work", "Ferry"};
    EXPECT_EQ(AutocompleteMatcher::filteredSuggestions(QStringLiteral("err"), names),
              (QStringList{"Errands", "Garden errands", "Ferry"}));
    EXPECT_TRUE(AutocompleteMatcher::filteredSuggestions(QStringLiteral("zzz"), names).isEmpty());
    // A blank is text: it matches only suggestions holding a blank.
    EXPECT_EQ(AutocompleteMatcher::filteredSuggestions(QStringLiteral(" "), names), QStringList{"Garden errands"});
    // Accents still count.
    EXPECT_TRUE(AutocompleteMatcher::filteredSuggestions(QStringLiteral("cafe"), {"Café"}).isEmpty());
    EXPECT_EQ(AutocompleteMatcher::filteredSuggestions(QStringLiteral("CAFÉ"), {"Café"}), QStringList{"Café"});
}

TEST(AutocompleteMatcher, LetterCaseFollowsTheLocaleForFilteringOnly) {
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // Turkish lower-cases "I" to dotless "ı", so "IŞ" finds "ış" under that locale.
    EXPECT_EQ(AutocompleteMatcher::filteredSuggestions(QStringLiteral("IŞ"), {"ışık", "iş"}, turkish),
              QStringList{"ışık"});
    // The emphasis ignores the locale, so that listed row goes without one.
    EXPECT_FALSE(AutocompleteMatcher::highlightRange(QStringLiteral("ışık"), QStringLiteral("IŞ")));
}

TEST(AutocompleteMatcher, OnlyTheFirstOccurrenceIsEmphasisedWhateverItsCase) {
    using R = AutocompleteMatcher::Range;
    EXPECT_EQ(AutocompleteMatcher::highlightRange(QStringLiteral("Home and home office"), QStringLiteral("HOME")),
              (R{0, 4}));
    // A range is a start and a length in UTF-16 units. The emoji takes two and the blank one, so
    // "Gar" starts at 3.
    EXPECT_EQ(AutocompleteMatcher::highlightRange(QStringLiteral("🏡 Garden"), QStringLiteral("gar")), (R{3, 3}));
    EXPECT_FALSE(AutocompleteMatcher::highlightRange(QStringLiteral("Garden"), QString()));
    EXPECT_FALSE(AutocompleteMatcher::highlightRange(QStringLiteral("Garden"), QStringLiteral("x")));
}
