#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

// One task read from a pasted checkbox line.
struct ParsedPlainTextTask {
    // The name: the text after the box (or the bullet), hashtags removed; may be empty.
    QString text;
    // Only a box holding "x" or "X" completes a task.
    bool isCompleted = false;
    // Hashtag words without "#", in order; repeats and letter case kept.
    QStringList hashtags;
    // The line that stands for the task: the trimmed line itself for a
    // checkbox line, else "- [ ] " and the trimmed text with its hashtags.
    QString originalLine;

    friend bool operator==(const ParsedPlainTextTask&, const ParsedPlainTextTask&) = default;
};

inline size_t qHash(const ParsedPlainTextTask& task, size_t seed = 0) {
    return qHashMulti(seed, task.text, task.isCompleted, task.hashtags, task.originalLine);
}
