#pragma once

#include "core/plaintext/ParsedPlainTextTask.h"

#include <QList>

// The tasks of a pasted text together with what was not turned into a task,
// so the import can say exactly what it left out and why.
struct ParsedPlainTextTaskList {
    QList<ParsedPlainTextTask> tasks;
    // Non-blank lines in the whole text: each is a task line.
    int taskLineCount = 0;
    // Lines that were empty or held only white space; skipped.
    int blankLineCount = 0;
    // Task lines beyond the limit; read no further.
    int droppedTaskLineCount = 0;

    bool isLimited() const { return droppedTaskLineCount > 0; }
};
