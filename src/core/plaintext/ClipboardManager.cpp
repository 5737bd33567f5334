/*
 * Connects the system pasteboard with the plain-text parser and exporter. Import reads the text
 * and parses it; export formats the tasks and writes the result through the same path as any other
 * text.
 */
#include "core/plaintext/ClipboardManager.h"

#include "core/plaintext/PlainTextTaskExporter.h"
#include "core/plaintext/PlainTextTaskParser.h"
#include "platform/Pasteboard.h"

// The instance is created on first use and never deleted, so it stays valid while other static
// objects are destroyed at exit.
ClipboardManager& ClipboardManager::shared() {
    static ClipboardManager* const manager = new ClipboardManager;
    return *manager;
}

std::optional<QString> ClipboardManager::readFromClipboard() const { return Pasteboard::shared().text(); }

bool ClipboardManager::readFromClipboard(qsizetype maxLength, QObject* context,
                                         std::function<void(const ClipboardRead&)> done) const {
    return Pasteboard::shared().readText(maxLength, context, std::move(done));
}

bool ClipboardManager::clipboardHasText() const { return Pasteboard::shared().hasText(); }

bool ClipboardManager::writeToClipboard(const QString& text) const {
    Pasteboard& pasteboard = Pasteboard::shared();
    pasteboard.clear();
    return pasteboard.setText(text);
}

std::optional<QList<ParsedPlainTextTask>> ClipboardManager::importTasksFromClipboard() const {
    const std::optional<QString> text = readFromClipboard();
    // Absent means the clipboard held no text; text that was read gives whatever list the parser
    // returns.
    if (!text) return std::nullopt;
    return PlainTextTaskParser().parseTaskList(*text);
}

bool ClipboardManager::exportTasksToClipboard(const QList<WorkItemPtr>& tasks) const {
    return writeToClipboard(PlainTextTaskExporter().exportTasks(tasks));
}
