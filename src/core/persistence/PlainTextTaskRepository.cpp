#include "core/persistence/PlainTextTaskRepository.h"

#include "core/model/Project.h"
#include "core/model/Tag.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/ReferenceDate.h"

namespace {

QVariant boundDate(const OptionalDate& date) {
    return date ? QVariant(ReferenceDate::secondsSinceReference(*date)) : QVariant();
}

// Dates at or before the reference date read as absent.
OptionalDate readOptionalDate(sqlite3_stmt* s, int column) {
    if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
    const double seconds = sqlite3_column_double(s, column);
    if (seconds <= 0) return std::nullopt;
    return ReferenceDate::dateFromReferenceSeconds(seconds);
}

OptionalText nonEmptyTextColumn(sqlite3_stmt* s, int column) {
    const QByteArrayView bytes = PersistenceManager::columnBytes(s, column);
    if (bytes.isEmpty()) return std::nullopt;
    return QString::fromUtf8(bytes);
}

}  // namespace

bool PlainTextTaskRepository::insert(const PlainTextWorkItem& task) { return insertRow(rowValues(task)); }

bool PlainTextTaskRepository::insertRow(const QVariantList& values) {
    const auto count = manager()->executeSQLWithRowCount(
        QStringLiteral("INSERT OR REPLACE INTO plainTextTasks (id, name, note, creationDate, modificationDate, dueDate,\n"
                       "    deferDate, completionDate, isFlagged, isComplete, projectName, projectId,\n"
                       "    tagName, tagId, hashtags, originalText)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        values);
    return count && *count >= 1;
}

QVariantList PlainTextTaskRepository::rowValues(const PlainTextWorkItem& task) {
    const ProjectPtr project = task.project();
    const TagPtr tag = task.tag();
    return {task.id(), task.name(), task.note().value_or(QString(QLatin1String(""))),
         ReferenceDate::secondsSinceReference(task.creationDate()),
         task.modificationDate() ? ReferenceDate::secondsSinceReference(*task.modificationDate()) : ReferenceDate::now(),
         boundDate(task.dueDate()), boundDate(task.deferDate()), boundDate(task.completionDate()),
         task.isFlagged(), task.isComplete(), project ? project->name() : QString(QLatin1String("")),
         project ? project->id() : QString(QLatin1String("")), tag ? tag->name() : QString(QLatin1String("")), tag ? tag->id() : QString(QLatin1String("")),
         task.hashtags().join(QLatin1Char(',')), task.originalText().value_or(QString(QLatin1String("")))};
}

std::optional<PlainTextTaskRow> PlainTextTaskRepository::parseRow(sqlite3_stmt* s) {
    auto id = PersistenceManager::columnText(s, 0);
    auto name = PersistenceManager::columnText(s, 1);
    if (!id || !name) return std::nullopt;
    PlainTextTaskRow row;
    row.id = std::move(*id);
    row.name = std::move(*name);
    row.note = nonEmptyTextColumn(s, 2);
    row.dueDate = readOptionalDate(s, 5);
    row.completionDate = readOptionalDate(s, 7);
    row.creationDate = ReferenceDate::dateFromReferenceSeconds(sqlite3_column_double(s, 3));
    row.modificationDate = ReferenceDate::dateFromReferenceSeconds(sqlite3_column_double(s, 4));
    row.isFlagged = sqlite3_column_int64(s, 8) == 1;
    // A task stored without project or tag carries empty texts; they read as none.
    const auto projectName = nonEmptyTextColumn(s, 10);
    const auto projectId = nonEmptyTextColumn(s, 11);
    if (projectName && projectId) row.project = std::make_shared<Project>(*projectId, *projectName, std::nullopt);
    const auto tagName = nonEmptyTextColumn(s, 12);
    const auto tagId = nonEmptyTextColumn(s, 13);
    if (tagName && tagId) row.tag = std::make_shared<Tag>(*tagId, *tagName);
    row.isComplete = sqlite3_column_int64(s, 9) == 1;
    row.deferDate = readOptionalDate(s, 6);
    if (const auto text = PersistenceManager::columnText(s, 14))
        row.hashtags = text->split(QLatin1Char(','), Qt::SkipEmptyParts);
    row.originalText = nonEmptyTextColumn(s, 15);
    return row;
}

std::shared_ptr<PlainTextWorkItem> PlainTextTaskRow::toTask() const {
    return std::make_shared<PlainTextWorkItem>(id, name, note, dueDate, completionDate, creationDate, modificationDate,
                                               isFlagged, project, tag, isComplete, false, std::nullopt, deferDate,
                                               std::nullopt, hashtags, originalText);
}

namespace {
// The rows newest first. Rows of the same creation date keep the order of
// the table, as a sort of the table would give them, so every load lists
// them alike.
const QString selectAllSql = QStringLiteral(
    "SELECT id, name, note, creationDate, modificationDate, dueDate, deferDate,\n"
    "       completionDate, isFlagged, isComplete, projectName, projectId,\n"
    "       tagName, tagId, hashtags, originalText\n"
    "FROM plainTextTasks\n"
    "ORDER BY creationDate DESC");
}  // namespace

DbResult<QList<std::shared_ptr<PlainTextWorkItem>>> PlainTextTaskRepository::findAll() {
    return manager()->query<std::shared_ptr<PlainTextWorkItem>>(
        selectAllSql, {}, [](sqlite3_stmt* s) -> std::optional<std::shared_ptr<PlainTextWorkItem>> {
            const auto row = parseRow(s);
            if (!row) return std::nullopt;
            return row->toTask();
        });
}

DbResult<QList<PlainTextTaskRow>> PlainTextTaskRepository::findAllRows() {
    return manager()->query<PlainTextTaskRow>(selectAllSql, {}, &PlainTextTaskRepository::parseRow);
}
