// Seeds a demo profile in the XDG folders of the environment, through the
// application's own sources: plain-text tasks in the board database, a
// reminders folder of iCalendar files, and a board of three lanes by four
// columns with the cards spread over it. Used by scripts/screenshots and the
// journeys; `--tasks N` adds N more plain-text tasks for a board of some size.
//
//   brevant_demo_profile [--empty] [--tasks N]

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/persistence/PersistenceManager.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/TaskRepository.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "platform/UserDefaults.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QGuiApplication>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

namespace {

template <typename T>
T await(QFuture<T> future) {
    QDeadlineTimer deadline(30000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!future.isFinished()) {
        std::fprintf(stderr, "demo profile: a source did not answer\n");
        std::exit(1);
    }
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

void spinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only warnings and errors reach the terminal.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Brevant"));
    const bool empty = app.arguments().contains(QStringLiteral("--empty"));
    const qsizetype tasksAt = app.arguments().indexOf(QStringLiteral("--tasks"));
    const int extraTasks = tasksAt > 0 && tasksAt + 1 < app.arguments().size() ? app.arguments().at(tasksAt + 1).toInt() : 0;

    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(QStringLiteral("isOmniFocusEnabled"), false);
    defaults.setBool(QStringLiteral("isPlainTextEnabled"), true);
    defaults.setBool(QStringLiteral("isRemindersEnabled"), !empty);
    // No update check on the network. The demo board is a profile used
    // before; an empty one is a new user's, who meets the first-run guide.
    if (!empty) defaults.setBool(QStringLiteral("brevant_first_run_completed"), true);
    defaults.setBool(QStringLiteral("brevant_check_updates_on_startup"), false);

    auto board = std::make_unique<BoardState>();
    // Four columns: To Do, Doing, Review, Done; three lanes.
    Column review;
    review.id = QUuid::createUuid();
    review.name = QStringLiteral("Review");
    review.type = ColumnType::active;
    review.wipLimit = 2;
    review.colorHex = QStringLiteral("8E44AD");
    board->addColumn(review);
    for (const QString& name : {QStringLiteral("Work"), QStringLiteral("Home")}) {
        SwimLane lane = SwimLaneManager::makeDefaultLane();
        lane.id = QUuid::createUuid();
        lane.name = name;
        lane.stableId = name.toLower();
        lane.icon = name == QStringLiteral("Work") ? QStringLiteral("briefcase") : QStringLiteral("rectangle.3.group");
        lane.height = 260;
        board->swimLaneManager().addSwimLane(lane);
    }
    // A copy: each update changes the board's own list.
    const QList<SwimLane> lanes = board->swimLanes();
    for (const SwimLane& lane : lanes)
        board->swimLaneManager().updateSwimLaneHeight(lane.id, 260);

    if (!empty) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        PlainTextTaskManager& plain = PlainTextTaskManager::shared();
        const QStringList plainNames = {
            QStringLiteral("Write the quarterly report"), QStringLiteral("Review pull request #42"),
            QStringLiteral("Plan the team offsite"),      QStringLiteral("Book dentist appointment"),
            QStringLiteral("Update the project roadmap with the decisions from Monday's meeting"),
            QStringLiteral("Fix the leaking kitchen tap"), QStringLiteral("Prepare slides for the demo"),
            QStringLiteral("Renew passport"),             QStringLiteral("Draft the weekly report"),
            QStringLiteral("Call the plumber"),
        };
        for (int i = 0; i < plainNames.size(); ++i) {
            const std::optional<QString> note =
                i % 3 == 0 ? std::optional<QString>(QStringLiteral("Notes for ") + plainNames.at(i)) : std::nullopt;
            const std::optional<QDateTime> due = i % 4 == 1 ? std::optional<QDateTime>(now.addDays(1)) : std::nullopt;
            await(plain.createTask(plainNames.at(i), note, due, std::nullopt, std::nullopt, {}));
        }
        RemindersTaskManager reminders(std::make_shared<VdirReminderStore>());
        const QStringList reminderNames = {QStringLiteral("Buy milk and bread"), QStringLiteral("Water the plants"),
                                           QStringLiteral("Pick up the dry cleaning"),
                                           QStringLiteral("Pay the electricity bill")};
        for (const QString& name : reminderNames)
            await(reminders.createTask(name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}));
        QStringList extraNames;
        for (int i = 1; i <= extraTasks; ++i) {
            extraNames.append(QStringLiteral("Errand %1").arg(i));
            await(plain.createTask(extraNames.last(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}));
        }

        // The board places every task; then the cards are spread over the
        // lanes. The load lists each source's tasks as that source answers:
        // taken in the order they were made, every card gets the same place
        // however the sources took turns.
        WorkItemList tasks = await(TaskRepository::shared().fetchTasks());
        const QStringList made = plainNames + reminderNames + extraNames;
        QHash<QString, qsizetype> madeAt;
        for (qsizetype i = made.size() - 1; i >= 0; --i)
            madeAt.insert(made.at(i), i);
        std::stable_sort(tasks.begin(), tasks.end(), [&madeAt](const WorkItemPtr& a, const WorkItemPtr& b) {
            return madeAt.value(a->name(), -1) < madeAt.value(b->name(), -1);
        });
        board->updateTasks(tasks);
        spinUntil([&] { return !board->isOrganizing(); });
        const QList<Column> columns = board->columns();
        const QList<SwimLane> lanes = board->swimLanes();
        QList<QUuid> open;
        for (const Column& c : columns)
            if (c.type != ColumnType::completed)
                open.append(c.id);
        int i = 0;
        for (const WorkItemPtr& task : tasks) {
            const QUuid column = open.at(i % open.size());
            const QUuid lane = lanes.at((i / open.size()) % lanes.size()).id;
            board->moveTask(task, column, lane);
            ++i;
        }
        spinUntil([&] {
            for (const WorkItemPtr& task : tasks)
                if (board->taskOperationStatus(task->id()).kind() == TaskMoveStatus::Case::doing)
                    return false;
            return true;
        });
        if (tasks.size() > 3) {
            plain.flagTask(tasks.at(2)->id(), true);
            board->updateTaskFlagStatus(tasks.at(2)->id(), true);
        }
        std::printf("demo profile: %d tasks on %d lanes x %d columns\n", int(tasks.size()), int(lanes.size()),
                    int(columns.size()));
    }
    // Let queued writes reach the database; every write is its own committed
    // transaction, so the process may end without closing the store.
    QDeadlineTimer settle(1000);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    PersistenceManager::shared().dbQueue().sync([] {});
    std::fflush(stdout);
    std::_Exit(0);
}
