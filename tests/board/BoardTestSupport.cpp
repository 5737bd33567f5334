/*
 * Builds and dismantles the surroundings of a board test and supplies the helpers the tests share.
 * The log capture comes first, then the environment, the fake clock and the shared database, which
 * lies in that environment's data directory; teardown releases them so that late work still finds
 * clock and database. The factories fill the long model constructors with neutral values, leaving
 * a test to name just what it cares about. The recorder subscribes for its own lifetime and keeps
 * posts in order of arrival.
 */
#include "BoardTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/LogManager.h"

#include <QFile>
#include <QTimeZone>

#include <iostream>

// The callbacks hold a pointer to this recorder, so it must not be copied or moved while
// subscribed.
NotificationRecorder::NotificationRecorder(const QStringList& names) {
    for (const QString& name : names)
        m_tokens.append(NotificationCenter::defaultCenter().addObserver(
            name, [this](const Notification& n) { posts.append(n); }));
}

// Without this a later post would append to a list that no longer exists.
NotificationRecorder::~NotificationRecorder() {
    for (auto token : m_tokens) NotificationCenter::defaultCenter().removeObserver(token);
}

QStringList NotificationRecorder::names() const {
    QStringList out;
    for (const Notification& n : posts) out.append(n.name);
    return out;
}

// Matches the whole name. The cast is there because Qt 6 counts in a wider type than int.
int NotificationRecorder::count(const QString& name) const { return int(names().count(name)); }

// The order matters: the log capture must be running to see what the later steps write, dbPath()
// reads m_env, and the clock is installed before the database manager is created.
void BoardTest::SetUp() {
    m_log = std::make_unique<BoardLogCapture>();
    m_env = std::make_unique<TestEnvironment>();
    // Tests assert on log lines through m_log, so low levels must get through; nothing needs to
    // reach a log file.
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);
    LogManager::shared().setFileLoggingEnabled(false);
    m_clock = std::make_unique<FakeClock>();
    m_clock->install();
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
}

void BoardTest::TearDown() {
    // Runs what is still scheduled while the database and the clock exist. After that the database
    // goes before the environment that holds its files.
    m_clock->runAll();
    PersistenceManager::resetShared();
    m_clock.reset();
    m_env.reset();
    // The variable only has to be set; its value is not looked at. The lines are printed before
    // the capture is released, and it is released last so that teardown is captured too.
    if (HasFailure() && qEnvironmentVariableIsSet("BREVANT_TEST_LOG"))
        for (const QString& line : m_log->lines()) std::cerr << line.toStdString() << "\n";
    m_log.reset();
}

void BoardTest::resetDatabase() {
    PersistenceManager::resetShared();
    // SQLite keeps recent writes in the -wal file beside the database. Left behind, it would not
    // belong to the new file of the same name. The empty suffix stands for the database itself.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(dbPath() + suffix);
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
}

// Valid only between SetUp and TearDown, as it needs m_env.
QString BoardTest::dbPath() const { return m_env->dataHome() + QStringLiteral("/Brevant/taskPositions.sqlite"); }

std::unique_ptr<BoardState> BoardTest::makeBoard(const QList<WorkItemPtr>& tasks) {
    auto board = std::make_unique<BoardState>(tasks);
    // The sink is set after construction, so it does not see a batch sent by the constructor. It
    // writes to the fixture's list, which collects from each board made here, and so a board must
    // not outlive the fixture.
    board->setPositionBatchSink([this](const PersistenceOperation& op) { batches.append(op); });
    return board;
}

namespace {
// A fixed moment in UTC keeps the tasks independent of the machine's date and time zone.
QDateTime created() { return QDateTime(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc()); }
}  // namespace

// An empty name falls back to the id, here and in the factories below, so a task made from an id
// alone still has a title.
std::shared_ptr<PlainTextWorkItem> BoardTest::plainTask(const QString& id, const QString& name,
                                                        const OptionalText& note) {
    return std::make_shared<PlainTextWorkItem>(id, name.isEmpty() ? id : name, note, std::nullopt, std::nullopt,
                                               created(), std::nullopt, false, nullptr, nullptr, false, false,
                                               std::nullopt, std::nullopt, std::nullopt, QStringList{}, std::nullopt);
}

std::shared_ptr<BaseWorkItem> BoardTest::baseTask(const QString& id, const QString& name) {
    return std::make_shared<BaseWorkItem>(id, name.isEmpty() ? id : name, std::nullopt, std::nullopt, std::nullopt,
                                          created(), std::nullopt, false, nullptr, nullptr, false, false,
                                          std::nullopt, std::nullopt, std::nullopt, QStringList{}, std::nullopt);
}

std::shared_ptr<OmniFocusTask> BoardTest::omniTask(const QString& id, const QString& name) {
    return std::make_shared<OmniFocusTask>(id, name.isEmpty() ? id : name, std::nullopt, std::nullopt, std::nullopt,
                                           created(), created(), false, nullptr, nullptr, false, false, std::nullopt,
                                           std::nullopt, std::nullopt);
}

std::shared_ptr<ReminderWorkItem> BoardTest::reminderTask(const QString& id, const QString& name) {
    return std::make_shared<ReminderWorkItem>(id, name.isEmpty() ? id : name, std::nullopt, std::nullopt,
                                              std::nullopt, created(), std::nullopt, false, nullptr, nullptr, false,
                                              false, std::nullopt, std::nullopt, std::nullopt, 0,
                                              QStringLiteral("Inbox"), std::nullopt);
}

// Names that differ only in case would give two lanes the same stable id.
QUuid BoardTest::addLane(BoardState& board, const QString& name) {
    SwimLane lane;
    lane.id = QUuid::createUuid();
    lane.name = name;
    lane.stableId = name.toLower();
    lane.height = 300;
    board.swimLaneManager().addSwimLane(lane);
    return lane.id;
}

QStringList BoardTest::cell(BoardState& board, const QUuid& columnId, const QUuid& laneId) {
    return board.cellTaskIds(columnId, laneId);
}

// Task a at position 2 reads a@2, so a whole batch can be compared with one list, order included.
QStringList BoardTest::batchText(const PersistenceOperation& operation) {
    QStringList out;
    for (const auto& u : operation.taskPositionUpdates) out.append(u.taskId + QLatin1Char('@') + QString::number(u.position));
    return out;
}
