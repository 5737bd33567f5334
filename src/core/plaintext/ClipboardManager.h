#pragma once

#include "core/model/WorkItem.h"
#include "core/plaintext/ParsedPlainTextTask.h"
#include "core/services/Loggable.h"
#include "platform/ClipboardRead.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// Plain text on the system clipboard for the board's exports and the import
// and export sheets. Main thread only.
class ClipboardManager : public Loggable<ClipboardManager> {
public:
    static ClipboardManager& shared();

    // The clipboard's text; none when it holds no text.
    std::optional<QString> readFromClipboard() const;
    // The clipboard's text, up to maxLength characters, handed to done on the
    // context's thread; another program's text under X11 is fetched off the
    // main thread. Whether done has already run.
    bool readFromClipboard(qsizetype maxLength, QObject* context,
                           std::function<void(const ClipboardRead&)> done) const;
    // Whether the clipboard offers text, without fetching it.
    bool clipboardHasText() const;
    // Clears the clipboard and puts the text on it; whether the clipboard took it.
    bool writeToClipboard(const QString& text) const;
    // The clipboard's text read as plain-text task lines; none without text.
    std::optional<QList<ParsedPlainTextTask>> importTasksFromClipboard() const;
    // The tasks as markdown checkbox lines; whether the clipboard took them.
    bool exportTasksToClipboard(const QList<WorkItemPtr>& tasks) const;

private:
    ClipboardManager() = default;
};
