/*
 * Turns tasks into checkbox lines and joins them into flat or grouped text. Each task goes through
 * formatTask, which first tries to reuse the line a plain-text task came from and otherwise
 * composes one from the task's fields. The grouped layout picks each group's tasks and hands them
 * to the flat export, so a task reads the same in both.
 */
#include "core/plaintext/PlainTextTaskExporter.h"

#include "core/model/PlainTextWorkItem.h"
#include "core/plaintext/PlainTextTaskParser.h"

#include <QRegularExpression>

namespace {

// The box at the start of a line: "-", white space, "[", anything but "]", "]".
const QRegularExpression& boxPattern() {
    static const QRegularExpression pattern = [] {
        // The two groups capture what surrounds the mark but not the mark itself, so a replacement
        // can put a new one between them.
        QRegularExpression re(QStringLiteral("^(-\\s*\\[)[^\\]]*(\\])"),
                              QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

// The line a plain-text task was imported from, when it still stands for the
// task: it begins with a box and reads back as the task's current name and
// hashtags. A renamed or retagged task (or one whose kept line is empty or
// has no box) gets a built line instead, so it exports what it is now.
std::optional<QString> keptLine(const PlainTextWorkItem& task) {
    const std::optional<QString> original = task.originalText();
    if (!original || !boxPattern().match(*original).hasMatch()) return std::nullopt;
    const std::optional<ParsedPlainTextTask> parsed = PlainTextTaskParser().parseTaskLine(*original);
    // Completion is left out of the comparison because formatTask rewrites the mark anyway; the
    // hashtags must agree in order as well as in content.
    if (!parsed || parsed->text != task.name() || parsed->hashtags != task.hashtags()) return std::nullopt;
    return original;
}

}  // namespace

PlainTextTaskExporter::PlainTextTaskExporter(QLocale locale, QTimeZone timeZone)
    : m_locale(std::move(locale)), m_timeZone(std::move(timeZone)) {}

QString PlainTextTaskExporter::formatTask(const WorkItem& task) const {
    if (const auto* plain = qobject_cast<const PlainTextWorkItem*>(&task)) {
        if (const std::optional<QString> kept = keptLine(*plain)) {
            const QString mark = task.isComplete() ? QStringLiteral("x") : QStringLiteral(" ");
            QString line = *kept;
            // The pattern is anchored to the start, so a later box in the text stays untouched: a
            // completed "-[ ]Pay [ ] rent" becomes "-[x]Pay [ ] rent".
            return line.replace(boxPattern(), QStringLiteral("\\1") + mark + QStringLiteral("\\2"));
        }
    }
    return builtLine(task);
}

QString PlainTextTaskExporter::builtLine(const WorkItem& task) const {
    QString body = task.name();
    const std::optional<QString> project = task.projectName();
    if (project && !project->isEmpty()) body += QStringLiteral(" [") + *project + QLatin1Char(']');
    const std::optional<QString> tag = task.tagName();
    if (tag && !tag->isEmpty()) body += QStringLiteral(" #") + *tag;

    if (const auto* plain = qobject_cast<const PlainTextWorkItem*>(&task)) {
        // Read after the tag was added, so a hashtag equal to the tag isn't written twice: name
        // "Call", tag "home" and hashtags home and work give "Call #home #work".
        const QStringList present = PlainTextWorkItem::extractHashtags(body);
        QStringList missing;
        for (const QString& word : plain->hashtags()) {
            if (!present.contains(word)) missing.append(QLatin1Char('#') + word);
        }
        if (!missing.isEmpty()) {
            if (!body.endsWith(QLatin1Char(' '))) body += QLatin1Char(' ');
            body += missing.join(QLatin1Char(' '));
        }
    }

    if (const std::optional<QDateTime> due = task.dueDate(); due && due->isValid()) {
        // The zone conversion must come before the date is taken, since it can change the day:
        // 23:30 UTC on 14 January is 15 January at UTC+1.
        body += QStringLiteral(" due ") + m_locale.toString(due->toTimeZone(m_timeZone).date(), QLocale::ShortFormat);
    }
    return (task.isComplete() ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + body;
}

QString PlainTextTaskExporter::exportTasks(const QList<WorkItemPtr>& tasks) const {
    QStringList lines;
    lines.reserve(tasks.size());
    for (const WorkItemPtr& task : tasks) {
        if (task) lines.append(formatTask(*task));
    }
    return lines.join(QLatin1Char('\n'));
}

QString PlainTextTaskExporter::exportGroupedTasks(const QList<WorkItemPtr>& tasks,
                                                  const QList<TaskExportGroup>& groups) const {
    QString result;
    for (const TaskExportGroup& group : groups) {
        QList<WorkItemPtr> members;
        for (const WorkItemPtr& task : tasks) {
            // A task whose id is in several groups is written under each of them.
            if (task && group.taskIds.contains(task->id())) members.append(task);
        }
        // Skipping here, before the separator is added, keeps an empty group from leaving stray
        // blank lines.
        if (members.isEmpty()) continue;
        if (!result.isEmpty()) result += QStringLiteral("\n\n");
        result += QStringLiteral("# ") + group.name + QStringLiteral("\n\n") + exportTasks(members);
    }
    return result;
}

QString PlainTextTaskExporter::exportTasks(const QList<WorkItemPtr>& tasks, ExportFormat format,
                                           const QList<TaskExportGroup>& groups) const {
    if (format == ExportFormat::plainCheckbox) return exportTasks(tasks);
    return exportGroupedTasks(tasks, groups);
}
