/*
 * Times the column and lane queries of a board holding 10,000 in-memory cards while a tag filter
 * and a search narrow it. The fixture builds its folder, settings, fake clock and database first,
 * then the board, columns, lanes and cards, and lastly the filter and search. The benchmark loop
 * then only reads from the board, so the set-up stays outside the measured time.
 */
#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/FilterManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/Tag.h"
#include "core/persistence/PersistenceManager.h"
#include "platform/AppPaths.h"
#include "platform/FakeClock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A board of `cards` plain-text cards over 5 columns x 4 lanes on its own
// database in a temporary folder; every seventh card has no tag, the others
// one of five tags.
struct QueryBoard {
    // Declared first so that it is destroyed last: the folder is removed only after the board and
    // the clock are gone.
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<BoardState> board;
    QList<QUuid> columns;
    QList<QUuid> lanes;

    explicit QueryBoard(int cards) {
        const QString data = dir.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        // The roots must be replaced before preferencesFile() is asked for its path below. The
        // data folder is made above because SQLite creates a missing database file but not a
        // missing folder.
        AppPaths::overrideRoots(data, dir.path() + QStringLiteral("/cache"), dir.path() + QStringLiteral("/config"));
        UserDefaults::resetStandard(AppPaths::preferencesFile());
        clock.install();
        PersistenceManager::setShared(std::make_unique<PersistenceManager>(data + QStringLiteral("/board.sqlite")));

        board = std::make_unique<BoardState>();
        // Position batches go to a sink that does nothing, set before the first column is added.
        board->setPositionBatchSink([](const PersistenceOperation&) {});
        for (const auto& [name, type] : {std::pair{QStringLiteral("Backlog"), ColumnType::queue},
                                         std::pair{QStringLiteral("Review"), ColumnType::active}}) {
            Column column;
            column.id = QUuid::createUuid();
            column.name = name;
            column.type = type;
            board->columnManager().addColumn(column, {});
            board->columnManager().refreshColumns();
        }
        for (const QString& name : {QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("Errands")}) {
            SwimLane lane;
            lane.id = QUuid::createUuid();
            lane.name = name;
            lane.stableId = name.toLower();
            lane.height = 300;
            board->swimLaneManager().addSwimLane(lane);
        }
        clock.runAll();
        // Read only after the clock has run. The card loop indexes these lists up to 4 and 3, so
        // the board must have at least five columns and four lanes by now.
        for (const Column& c : board->columns()) columns.append(c.id);
        for (const SwimLane& l : board->swimLanes()) lanes.append(l.id);

        QList<TagPtr> tags;
        for (const char* name : {"urgent", "home", "work", "errand", "later"})
            tags.append(std::make_shared<Tag>(QStringLiteral("tag-") + QLatin1String(name), QString::fromLatin1(name)));
        const QStringList words{QStringLiteral("alpha"), QStringLiteral("report"), QStringLiteral("gamma")};
        const QDateTime created = QDateTime::fromString(QStringLiteral("2025-01-01T09:00:00Z"), Qt::ISODate);
        BoardState::TaskMap tasks;
        BoardState::PositionMap positions;
        QList<WorkItemPtr> list;
        for (int i = 0; i < cards; ++i) {
            const QString id = QStringLiteral("plaintext-%1").arg(i);
            // Card 22 gets tag 22 % 5 = 2 ("work") and the word 22 % 3 = 1 ("report"), so it fits
            // both the filter and the search set below; card 7 has no tag and also says "report".
            const TagPtr tag = i % 7 == 0 ? nullptr : tags.at(i % 5);
            auto task = std::make_shared<PlainTextWorkItem>(
                id, QStringLiteral("Task %1 %2").arg(i).arg(words.at(i % words.size())), std::nullopt, std::nullopt,
                std::nullopt, created, std::nullopt, i % 4 == 0, nullptr, tag, i % 10 == 0, false, std::nullopt,
                std::nullopt, std::nullopt, QStringList{}, std::nullopt);
            tasks.insert(id, task);
            list.append(task);
            const int cell = i % 20;
            // Card 47 falls in cell 7: column 2, lane 1, third slot (47 / 20 = 2 gaps). The column
            // index equals i % 5, as the tag index does, so the "work" cards all sit in column 2
            // while untagged ones spread over the columns.
            positions.insert(id, {id, columns.at(cell % 5), lanes.at(cell / 5), qint64(i / 20) * BoardState::positionGap});
        }
        board->setTasks(tasks);
        board->setTaskPositions(positions);
        // Tasks and positions are both in place before the collections derived from them are
        // rebuilt.
        board->rebuildDerivedCollections();
        board->rebuildSearchableTextCache(list);

        // A tag filter and a search, as a user narrowing the board would have them.
        board->filterManager().toggleTagFilter(QStringLiteral("tag-work"));
        board->filterManager().toggleTagFilter(QStringLiteral("untagged"));
        board->handleSearchQueryChange(QStringLiteral("report"));
        // Runs what is still waiting on the fake clock, so that it does not fall into the timed
        // loop.
        clock.runAll();
    }

    ~QueryBoard() {
        // The board goes first, then the clock runs what is left, and the shared database is
        // dropped last.
        board.reset();
        clock.runAll();
        PersistenceManager::resetShared();
    }
};

// Every per-column and per-lane query of one redraw of the board.
void BM_FilteredColumnQueries(benchmark::State& state) {
    QueryBoard b(int(state.range(0)));
    qsizetype shown = 0;
    for (auto _ : state) {
        // Starts again for each pass, so the counter reports one redraw and not a sum over
        // iterations. A card found by both the column query and a lane query counts twice.
        shown = 0;
        for (const QUuid& column : b.columns) {
            shown += b.board->tasksForColumn(column).size();
            for (const QUuid& lane : b.lanes) shown += b.board->tasksForColumnAndSwimLane(column, lane).size();
        }
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_FilteredColumnQueries)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The board's log lines are formatted as in the app but not printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; an argument left over ends the run with status
    // 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
