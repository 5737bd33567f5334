#pragma once

#include "core/model/Column.h"
#include "core/model/WorkItem.h"
#include "core/persistence/PersistentTaskPosition.h"
#include "core/services/Loggable.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class PersistenceManager;

// The board's ordered columns. Loads them from the stored board configuration,
// else rebuilds them from the column ids the stored card places still name,
// else starts with the three default columns. Every list it edits is
// renumbered (position == index), kept in type order (no queue or active
// column after the first completed one) and stored whole.
class ColumnManager : public QObject, public Loggable<ColumnManager> {
    Q_OBJECT
public:
    using TasksByColumn = QHash<QUuid, QList<WorkItemPtr>>;
    // Called once per card of a removed column: the card, the column it goes
    // to and its index there.
    using AddTaskToColumnHandler = std::function<void(const WorkItemPtr&, const QUuid&, std::optional<qint64>)>;

    explicit ColumnManager(PersistenceManager& persistenceManager, QObject* parent = nullptr);

    const QList<Column>& columns() const { return m_columns; }
    void setColumns(const QList<Column>& columns);

    // Reloads the list from the store and tells observers once more.
    void refreshColumns();

    // Both store the new list and answer it with the adjusted map; `columns`
    // keeps its value until the caller refreshes.
    std::pair<QList<Column>, TasksByColumn> addColumn(const Column& column, const TasksByColumn& tasksByColumn);
    std::pair<QList<Column>, TasksByColumn> removeColumn(const QUuid& id, const TasksByColumn& tasksByColumn,
                                                         const AddTaskToColumnHandler& addTaskToColumnHandler);
    // Stores and publishes the edited list.
    QList<Column> updateColumn(const Column& column);

    // By id, else through the stable ids of the stored places that name the id.
    std::optional<Column> findColumn(const QUuid& id) const;
    // More than one column of that column's type.
    bool canRemoveColumn(const Column& column) const;
    // No queue or active type after a completed one; the empty list is valid.
    static bool validateColumnTypeOrder(const QList<ColumnType>& types);

    // Helpers of the reconstruction, public for their tables of cases.
    static QHash<QUuid, qint64> inferDefaultColumnPositions(const QSet<QUuid>& existingColumnIds,
                                                            const QHash<QUuid, QString>& columnIdToStableId,
                                                            const QSet<qint64>& explicitPositions);
    static int defaultColumnOrder(const QString& stableId);
    static std::optional<qint64> extractPosition(const std::optional<QString>& stableId);
    static std::pair<ColumnType, QString> determineColumnTypeAndName(const std::optional<QString>& stableId);
    // Inserts by type: after the last column of the same type, else queue
    // first, active after the last queue column, completed last.
    static void insertByType(QList<Column>& columns, const Column& column);
    static void updatePositions(QList<Column>& columns);

    // Reads the stored columns again (the database could not be read before).
    void reload() { loadColumns(); }

    // Logs the stored places that name a column the list lacks, once after
    // each load that found a saved list. Counting them reads every stored
    // place, so it is left until the board has loaded and done off this
    // thread; the answer says when the lines are written.
    QFuture<void> checkStoredPlaces();

signals:
    // Before `columns` changes, and once more after a refresh.
    void willChange();
    void columnsChanged();

private:
    void loadColumns();
    void reportOrphanedPlaces(const QHash<QUuid, qint64>& referenced);
    QList<Column> reconstructColumns(const QList<PersistentTaskPosition>& rows, const QSet<QUuid>& ids);
    void storeList(const QList<Column>& columns);

    PersistenceManager& m_persistenceManager;
    QList<Column> m_columns;
    bool m_storedPlacesUnchecked = false;
};
