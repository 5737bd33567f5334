#include "core/board/DroppedText.h"

#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskSourceConfiguration.h"

QString DroppedText::refusedPrefix() { return QStringLiteral("Could not add the dropped text as a task: "); }

QString DroppedText::refusal() {
    // A row of a source that is off is never written: no load would show
    // it, so the card would vanish at the next refresh.
    if (TaskManagerFactory::getTaskSourceConfiguration().isPlainTextEnabled) return {};
    return refusedPrefix() + QStringLiteral("plain text tasks are disabled in settings");
}
