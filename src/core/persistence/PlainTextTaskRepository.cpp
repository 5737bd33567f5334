#include "core/persistence/PlainTextTaskRepository.h"

#include "core/model/Project.h"
#include "core/model/Tag.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/ReferenceDate.h"
#include "core/services/Slices.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// The last column of a read: whether the row is a twin left out (see
// PlainTextTaskRepository::twinCondition).
constexpr int twinColumn = 16;
// Whether the row's creation date is stored as a number (see findAllRows).
constexpr int numericCreationColumn = 17;

QVariant boundDate(const OptionalDate& date) {
    return date ? QVariant(ReferenceDate::secondsSinceReference(*date)) : QVariant();
}

// The columns of a row read straight from its statement.
struct StatementColumns {
    sqlite3_stmt* statement;
    // The column's UTF-8 bytes; null for NULL.
    QByteArrayView text(int column) const { return PersistenceManager::columnBytes(statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    double real(int column) const { return sqlite3_column_double(statement, column); }
    qint64 integer(int column) const { return sqlite3_column_int64(statement, column); }
};

// The rows of a read as stored, copied off its statement: the text
// columns' UTF-8 bytes in one buffer, the number columns' values beside
// them, each as the statement would have answered it. Copying these is all a
// large read does on the database's thread; its texts and dates are made
// elsewhere, row by row through `Columns`. Each column is asked only what a
// row is made from (the dates as reals, the flags as integers, and whether a
// text or a date that may be absent is NULL): at thousands of rows every
// call into SQLite counts.
class StoredRows {
    struct Text {
        qsizetype begin;  // -1 for NULL
        qsizetype length;
    };
    struct Number {
        double real;       // the dates' columns
        qint64 integer;    // the flags' columns
        bool isNull;
    };

public:
    static constexpr int count = 18;

    // Room for `rows` rows' columns at once: grown as they fill, the buffers
    // of a large read were copied and paged in afresh time after time.
    void reserve(qsizetype rows) {
        m_texts.reserve(std::size_t(rows) * textCount);
        m_numbers.reserve(std::size_t(rows) * numberCount);
        m_bytes.reserve(rows * typicalTextBytes);
    }

    void append(sqlite3_stmt* statement) {
        for (int column = 0; column < count; ++column) {
            if (isText(column)) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                // No text is NULL, unless SQLite could not make the text.
                const bool isNull = !text && sqlite3_column_type(statement, column) == SQLITE_NULL;
                const qsizetype length = text ? sqlite3_column_bytes(statement, column) : 0;
                m_texts.push_back({isNull ? -1 : qsizetype(m_bytes.size()), length});
                if (length > 0) m_bytes.append(text, length);
            } else if (isDate(column)) {
                const bool isNull = mayBeAbsent(column) && sqlite3_column_type(statement, column) == SQLITE_NULL;
                m_numbers.push_back({isNull ? 0.0 : sqlite3_column_double(statement, column), 0, isNull});
            } else {
                m_numbers.push_back({0.0, sqlite3_column_int64(statement, column), false});
            }
        }
        ++m_rows;
    }
    qsizetype size() const { return m_rows; }

    // One row's columns, read as a statement's are: the dates' columns
    // through `isNull` and `real`, the flags' through `integer`.
    class Columns {
    public:
        Columns(const StoredRows& rows, qsizetype row) : m_rows(rows), m_row(row) {}
        QByteArrayView text(int column) const {
            const Text& text = m_rows.m_texts[std::size_t(m_row * textCount + textIndex(column))];
            if (text.begin < 0) return {};
            // Not null when empty: an empty text is not NULL.
            return QByteArrayView(text.length > 0 ? m_rows.m_bytes.constData() + text.begin : "", text.length);
        }
        bool isNull(int column) const {
            Q_ASSERT(isText(column) || mayBeAbsent(column));
            return isText(column) ? text(column).isNull() : number(column).isNull;
        }
        double real(int column) const {
            Q_ASSERT(isDate(column));
            return number(column).real;
        }
        qint64 integer(int column) const {
            Q_ASSERT(!isText(column) && !isDate(column));
            return number(column).integer;
        }

    private:
        const Number& number(int column) const {
            return m_rows.m_numbers[std::size_t(m_row * numberCount + numberIndex(column))];
        }
        const StoredRows& m_rows;
        qsizetype m_row;
    };

private:
    // The columns read as text: id, name, note, then project, tag, hashtags
    // and original text; between them (3 to 9) the dates, then the flags,
    // then whether the row is the twin of another and whether its creation
    // date is a number (flags too).
    static constexpr bool isText(int column) { return column <= 2 || (column >= 10 && column <= 15); }
    static constexpr bool isDate(int column) { return column >= 3 && column <= 7; }
    // The due, defer and completion dates; creation and modification are always given.
    static constexpr bool mayBeAbsent(int column) { return column >= 5 && column <= 7; }
    static constexpr int textIndex(int column) { return column <= 2 ? column : column - 7; }
    static constexpr int numberIndex(int column) { return column <= 9 ? column - 3 : column - 9; }
    static constexpr int textCount = 9;
    static constexpr int numberCount = 9;
    // About what a row's names and texts take; the buffer grows beyond it.
    static constexpr qsizetype typicalTextBytes = 64;

    QByteArray m_bytes;
    std::vector<Text> m_texts;
    std::vector<Number> m_numbers;
    qsizetype m_rows = 0;
};

// Dates at or before the reference date read as absent.
template <typename Columns>
OptionalDate readOptionalDate(const Columns& s, int column) {
    if (s.isNull(column)) return std::nullopt;
    const double seconds = s.real(column);
    if (seconds <= 0) return std::nullopt;
    return ReferenceDate::dateFromReferenceSeconds(seconds);
}

template <typename Columns>
OptionalText nonEmptyTextColumn(const Columns& s, int column) {
    const QByteArrayView bytes = s.text(column);
    if (bytes.isEmpty()) return std::nullopt;
    return QString::fromUtf8(bytes);
}

template <typename Columns>
std::optional<QString> textColumn(const Columns& s, int column) {
    const QByteArrayView bytes = s.text(column);
    if (bytes.isNull()) return std::nullopt;
    return QString::fromUtf8(bytes);
}

enum class RowRead { made, unnamed, twin };

// Makes `row` from its columns, leaving it untouched when it has no id or
// name, or when it is the twin of a row read as well.
template <typename Columns>
RowRead readRow(const Columns& s, PlainTextTaskRow& row) {
    if (s.integer(twinColumn) != 0) return RowRead::twin;
    auto id = textColumn(s, 0);
    auto name = textColumn(s, 1);
    if (!id || !name) return RowRead::unnamed;
    row.id = std::move(*id);
    row.name = std::move(*name);
    row.note = nonEmptyTextColumn(s, 2);
    row.dueDate = readOptionalDate(s, 5);
    row.completionDate = readOptionalDate(s, 7);
    row.creationDate = ReferenceDate::dateFromReferenceSeconds(s.real(3));
    row.modificationDate = ReferenceDate::dateFromReferenceSeconds(s.real(4));
    row.isFlagged = s.integer(8) == 1;
    // A task stored without project or tag carries empty texts; they read as none.
    const auto projectName = nonEmptyTextColumn(s, 10);
    const auto projectId = nonEmptyTextColumn(s, 11);
    if (projectName && projectId) row.project = std::make_shared<Project>(*projectId, *projectName, std::nullopt);
    const auto tagName = nonEmptyTextColumn(s, 12);
    const auto tagId = nonEmptyTextColumn(s, 13);
    if (tagName && tagId) row.tag = std::make_shared<Tag>(*tagId, *tagName);
    row.isComplete = s.integer(9) == 1;
    row.deferDate = readOptionalDate(s, 6);
    // Most tasks carry no hashtags: their empty text is not made a string.
    if (const QByteArrayView hashtags = s.text(14); !hashtags.isEmpty())
        row.hashtags = QString::fromUtf8(hashtags).split(QLatin1Char(','), Qt::SkipEmptyParts);
    row.originalText = nonEmptyTextColumn(s, 15);
    return RowRead::made;
}

void logTwin(QByteArrayView id) {
    PlainTextTaskRepository::warning(QStringLiteral("Two stored plain text tasks have the id %1; showing the one "
                                                    "stored as text")
                                         .arg(QString::fromUtf8(id)));
}

// Rows are made in slices of at least this many, on several threads, when
// a read is this large.
constexpr qsizetype rowsPerSlice = 1024;

}  // namespace

bool PlainTextTaskRepository::insert(const PlainTextWorkItem& task) { return insertRow(rowValues(task)); }

bool PlainTextTaskRepository::insertRow(const QVariantList& values) {
    // A stored task is updated in place: columns a later version added keep their values.
    const auto count = manager()->executeSQLWithRowCount(
        QStringLiteral("INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, dueDate,\n"
                       "    deferDate, completionDate, isFlagged, isComplete, projectName, projectId,\n"
                       "    tagName, tagId, hashtags, originalText)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                       "ON CONFLICT(id) DO UPDATE SET\n"
                       "    name = excluded.name, note = excluded.note, creationDate = excluded.creationDate,\n"
                       "    modificationDate = excluded.modificationDate, dueDate = excluded.dueDate,\n"
                       "    deferDate = excluded.deferDate, completionDate = excluded.completionDate,\n"
                       "    isFlagged = excluded.isFlagged, isComplete = excluded.isComplete,\n"
                       "    projectName = excluded.projectName, projectId = excluded.projectId,\n"
                       "    tagName = excluded.tagName, tagId = excluded.tagId, hashtags = excluded.hashtags,\n"
                       "    originalText = excluded.originalText"),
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
    PlainTextTaskRow row;
    const RowRead read = readRow(StatementColumns{s}, row);
    if (read == RowRead::twin) logTwin(PersistenceManager::columnBytes(s, 0));
    if (read != RowRead::made) return std::nullopt;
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
// them alike. The id is read as text whatever another program stored it as.
const QString selectColumnsSql = QStringLiteral(
    "SELECT CAST(id AS TEXT), name, note, creationDate, modificationDate, dueDate, deferDate,\n"
    "       completionDate, isFlagged, isComplete, projectName, projectId,\n"
    "       tagName, tagId, hashtags, originalText, %1,\n"
    "       typeof(creationDate) IN ('integer', 'real')\n"
    "FROM plainTextTasks\n")
                                     .arg(QLatin1String(PlainTextTaskRepository::twinCondition));
const QString selectAllSql = selectColumnsSql + QStringLiteral("ORDER BY creationDate DESC");

// The place in `stored` of each row in the order selectAllSql gives, when
// every creation date is a number: sorted here, not by SQLite, which walks
// the dates' index and looks up each row from it, twice the time of reading
// the table through. The table is read in its own order, the order of the
// index among rows of one date, so a stable sort gives that order.
template <typename Rows>
std::optional<std::vector<qsizetype>> newestFirst(const Rows& stored) {
    std::vector<double> created(std::size_t(stored.size()));
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const typename Rows::Columns row(stored, i);
        if (row.integer(numericCreationColumn) == 0) return std::nullopt;
        created[std::size_t(i)] = row.real(3);
    }
    std::vector<qsizetype> order(created.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&created](qsizetype a, qsizetype b) { return created[std::size_t(a)] > created[std::size_t(b)]; });
    return order;
}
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
    // Only the statement's steps stay on the database's thread; making the
    // texts and dates, most of a large read, is shared out across threads.
    const qsizetype count = PersistenceManager::countRows(manager()->db(), "SELECT COUNT(*) FROM plainTextTasks");
    const auto readStored = [this, count](const QString& sql, StoredRows& stored) {
        stored.reserve(count);
        return manager()
            ->query<bool>(sql, {}, [&stored](sqlite3_stmt* statement) -> std::optional<bool> {
                stored.append(statement);
                return std::nullopt;  // kept in `stored`, not in the list
            })
            .ok();
    };
    StoredRows stored;
    if (!readStored(selectColumnsSql, stored)) return DbResult<QList<PlainTextTaskRow>>::failure();
    std::optional<std::vector<qsizetype>> order = newestFirst(stored);
    if (!order) {
        // A creation date stored as text (by another program) sorts as SQLite
        // sorts it: the rows are read again in SQLite's order.
        stored = {};
        if (!readStored(selectAllSql, stored)) return DbResult<QList<PlainTextTaskRow>>::failure();
        order.emplace(std::size_t(stored.size()));
        std::iota(order->begin(), order->end(), qsizetype(0));
    }
    const qsizetype* const storedAt = order->data();
    // Made in place in the list answered, which is sized once.
    QList<PlainTextTaskRow> rows(stored.size());
    PlainTextTaskRow* const made = rows.data();
    std::vector<RowRead> outcome(std::size_t(stored.size()));
    inSlices(stored.size(), rowsPerSlice, [&](qsizetype begin, qsizetype end, qsizetype) {
        for (qsizetype i = begin; i < end; ++i)
            outcome[std::size_t(i)] = readRow(StoredRows::Columns(stored, storedAt[i]), made[i]);
    });
    // A row without id or name is left out, and so is a twin, told here in
    // row order.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (outcome[std::size_t(i)] == RowRead::twin) logTwin(StoredRows::Columns(stored, storedAt[i]).text(0));
        if (outcome[std::size_t(i)] != RowRead::made) continue;
        if (kept != i) made[kept] = std::move(made[i]);
        ++kept;
    }
    rows.resize(kept);
    return rows;
}
