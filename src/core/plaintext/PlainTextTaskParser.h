#pragma once

#include "core/plaintext/ParsedPlainTextTask.h"
#include "core/plaintext/ParsedPlainTextTaskList.h"
#include "core/services/Loggable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PlainTextWorkItem;

// Reads task lists pasted as markdown checkbox lines, one task per line:
// "- [ ] open", "- [x] done" (also "-[X]done"), "- bullet", or any other text,
// which becomes an open task. "#word" anywhere is a hashtag.
//
// A line break is LF, CR, CR LF (one break), VT, FF, NEL, LS or PS. Blank
// lines are skipped; only the first `taskLineLimit` task lines are read, and
// the result says how many lines were skipped or dropped.
//
// Holds no state; every call is independent.
class PlainTextTaskParser : public Loggable<PlainTextTaskParser> {
public:
    static constexpr int taskLineLimit = 25;

    // The tasks of a text, in line order; empty for an empty or blank text.
    QList<ParsedPlainTextTask> parseTaskList(const QString& text) const;
    // The same tasks with the count of blank lines skipped and of task lines
    // left out beyond the limit.
    ParsedPlainTextTaskList readTaskList(const QString& text) const;
    // One already trimmed line; none when it does not begin with "-".
    std::optional<ParsedPlainTextTask> parseTaskLine(const QString& line) const;
    // The hashtag words of a text, in order, without "#".
    QStringList extractHashtags(const QString& text) const;
    // A new plain-text task model for a parsed task; storing it and placing
    // it on the board is the caller's business.
    std::shared_ptr<PlainTextWorkItem> createWorkItem(const ParsedPlainTextTask& parsed) const;

private:
    struct CleanText {
        QString text;
        QStringList hashtags;
    };
    // The text without its hashtags (and the white space before each), trimmed.
    CleanText extractHashtagsAndCleanText(const QString& text) const;
};
