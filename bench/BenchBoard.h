/*
 * Builds a filled board that benchmarks can work on without the rest of the application. The
 * constructor redirects the process-wide paths, preferences and persistence manager, creates the
 * board over them, then adds columns and lanes before dealing the cards out by the collected ids.
 * Since that state is shared by the process, two of these objects must not be alive at once: the
 * second would replace the first one's database.
 */
#pragma once

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/PersistenceManager.h"
#include "platform/AppPaths.h"
#include "support/FakeClock.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// A board of `cards` plain-text cards spread evenly over 5 columns x 4 lanes,
// on its own database in a temporary folder, with time standing still.
struct BenchBoard {
    // Declared first so that it is destroyed last: the folder is removed only after the destructor
    // body has let go of the board and the database in it.
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<BoardState> board;
    QList<QUuid> columns;
    QList<QUuid> lanes;
    // Counts calls of the position sink, one per batch handed over, however many cards the batch
    // holds.
    qint64 batches = 0;

    explicit BenchBoard(int cards) {
        const QString data = dir.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        AppPaths::overrideRoots(data, dir.path() + QStringLiteral("/cache"), dir.path() + QStringLiteral("/config"));
        UserDefaults::resetStandard(AppPaths::preferencesFile());
        clock.install();
        // Set before the board is created, so that anything the board reads through the shared
        // manager comes from this new file.
        PersistenceManager::setShared(std::make_unique<PersistenceManager>(data + QStringLiteral("/board.sqlite")));

        board = std::make_unique<BoardState>();
        // Re-gapped cells are handed to the write queue, which writes off the
        // main thread; only the hand-over is main-thread work.
        board->setPositionBatchSink([this](const PersistenceOperation&) { ++batches; });
        Column backlog;
        backlog.id = QUuid::createUuid();
        backlog.name = QStringLiteral("Backlog");
        backlog.type = ColumnType::queue;
        board->columnManager().addColumn(backlog, {});
        board->columnManager().refreshColumns();
        Column review;
        review.id = QUuid::createUuid();
        review.name = QStringLiteral("Review");
        review.type = ColumnType::active;
        board->columnManager().addColumn(review, {});
        board->columnManager().refreshColumns();
        for (const QString& name : {QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("Errands")}) {
            SwimLane lane;
            lane.id = QUuid::createUuid();
            lane.name = name;
            lane.stableId = name.toLower();
            lane.height = 300;
            board->swimLaneManager().addSwimLane(lane);
        }
        clock.runAll();
        // Collected after the additions, in the board's own order. The placing below indexes them
        // unchecked, so there must be at least five columns and four lanes.
        for (const Column& c : board->columns()) columns.append(c.id);
        for (const SwimLane& l : board->swimLanes()) lanes.append(l.id);

        const QStringList words{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                                QStringLiteral("delta"), QStringLiteral("Café"), QStringLiteral("report")};
        BoardState::TaskMap tasks;
        BoardState::PositionMap positions;
        QList<WorkItemPtr> list;
        const QDateTime created = QDateTime::fromString(QStringLiteral("2025-01-01T09:00:00Z"), Qt::ISODate);
        for (int i = 0; i < cards; ++i) {
            const QString id = QStringLiteral("plaintext-%1").arg(i);
            auto task = std::make_shared<PlainTextWorkItem>(
                id, QStringLiteral("Task %1 %2").arg(QString::number(i), words.at(i % words.size())),
                QStringLiteral("note %1").arg(words.at((i / 7) % words.size())), std::nullopt, std::nullopt, created,
                std::nullopt, false, nullptr, nullptr, false, false, std::nullopt, std::nullopt, std::nullopt,
                QStringList{}, std::nullopt);
            tasks.insert(id, task);
            list.append(task);
            // Deals cards round the 20 cells, column first, each full round one gap further down.
            // Card 47 has cell index 7, so it lands in column 2 of lane 1 at twice the gap; 1000
            // cards give 50 in each cell.
            const int cellIndex = i % 20;
            positions.insert(id, {id, columns.at(cellIndex % 5), lanes.at(cellIndex / 5),
                                  qint64(i / 20) * BoardState::positionGap});
        }
        board->setTasks(tasks);
        board->setTaskPositions(positions);
        board->rebuildDerivedCollections();
        board->rebuildSearchableTextCache(list);
        clock.runAll();
    }

    ~BenchBoard() {
        // The board goes while the clock and the shared manager still exist; work left on the
        // clock is run before the manager is dropped.
        board.reset();
        clock.runAll();
        PersistenceManager::resetShared();
    }
};
