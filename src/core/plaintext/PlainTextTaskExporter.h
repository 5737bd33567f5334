#pragma once

#include "core/model/WorkItem.h"
#include "core/plaintext/ExportFormat.h"
#include "core/plaintext/TaskExportGroup.h"
#include "core/services/Loggable.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// Writes tasks of any source as markdown checkbox lines, the format the
// plain-text parser reads:
//   "- [ ] name [project] #tag #hashtag due 1/15/25"
// A plain-text task imported from a line writes that line back with only its
// box brought up to date, as long as its name and hashtags are still those of
// the line; once renamed or retagged it writes a line built from its fields.
class PlainTextTaskExporter : public Loggable<PlainTextTaskExporter> {
public:
    // Due dates are written as short dates of this locale, on the day of this zone.
    explicit PlainTextTaskExporter(QLocale locale = QLocale(), QTimeZone timeZone = QTimeZone::systemTimeZone());

    // One line, without a line end.
    QString formatTask(const WorkItem& task) const;
    // The lines of the tasks in the given order, joined by "\n", with no line
    // end after the last; "" for no tasks.
    QString exportTasks(const QList<WorkItemPtr>& tasks) const;
    // A header "# name" per group that holds any of the tasks, a blank line,
    // that group's lines in the order of `tasks`, and a blank line before the
    // next header. Tasks in no group are left out; groups without tasks get
    // no header.
    QString exportGroupedTasks(const QList<WorkItemPtr>& tasks, const QList<TaskExportGroup>& groups) const;
    // The three layouts: plainCheckbox ignores the groups; the grouped
    // layouts take the board's columns or lanes, in board order, as groups.
    QString exportTasks(const QList<WorkItemPtr>& tasks, ExportFormat format,
                        const QList<TaskExportGroup>& groups) const;

private:
    QString builtLine(const WorkItem& task) const;

    QLocale m_locale;
    QTimeZone m_timeZone;
};
