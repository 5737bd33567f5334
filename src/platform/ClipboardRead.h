#pragma once

#include <QString>

// What a bounded read of the clipboard's text found.
struct ClipboardRead {
    enum class Status {
        text,     // the whole text was read
        noText,   // the clipboard is empty or holds no text
        tooLong,  // the text is longer than the limit; none of it is kept
        failed,   // the clipboard could not be read (no answer, no display)
    };
    Status status = Status::noText;
    QString text;     // the text when status is text
    QString problem;  // what went wrong when status is failed
};
