#include "core/model/Column.h"
#include "core/model/Project.h"
#include "core/model/SwimLane.h"
#include "core/model/Tag.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/persistence/TaskService.h"
#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "core/services/Loggable.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/TaskCreationError.h"
#include "support/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sources/SourceTestSupport.h"
#include "support/MessageCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class PlainTextSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_clock.install();
        UserDefaults::resetStandard(m_dir.path() + QStringLiteral("/prefs.json"));
        openDatabase();
        m_columns = Column::defaultColumns();
        ASSERT_TRUE(db().saveBoardConfiguration(m_columns));
        m_lane = SwimLane{QUuid::createUuid(), QStringLiteral("Default"), QStringLiteral("rectangle.3.group"), 0,
                          std::nullopt, true, QStringLiteral("default_swimlane"), 300};
        m_otherLane = SwimLane{QUuid::createUuid(), QStringLiteral("Work"), std::nullopt, 1, std::nullopt, true,
                               QStringLiteral("lane-work"), 300};
        ASSERT_TRUE(db().saveSwimLaneConfiguration({m_otherLane, m_lane}));
        m_source = std::make_unique<PlainTextTaskManager>();
    }
    void TearDown() override {
        m_source.reset();
        PersistenceManager::resetShared();
        UserDefaults::resetStandard();
    }

    QString dbPath() const { return m_dir.path() + QStringLiteral("/board.sqlite"); }
    void openDatabase() { PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath())); }
    // A new run: the database reopened and a fresh source with an empty cache.
    void restart() {
        m_source.reset();
        PersistenceManager::resetShared();
        openDatabase();
        m_source = std::make_unique<PlainTextTaskManager>();
    }
    PersistenceManager& db() { return PersistenceManager::shared(); }

    // Runs SQL on a second connection (to break the database on purpose).
    void rawSql(const char* sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &raw), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(raw);
    }

    QString create(const QString& name, const QStringList& tags = {}, std::optional<QString> project = {},
                   std::optional<QDateTime> due = {}, std::optional<QDateTime> defer = {},
                   std::optional<QString> note = {}) {
        return awaitResult(m_source->createTask(name, note, due, defer, project, tags));
    }
    WorkItemList reload() { return awaitResult(m_source->forceReloadTasks()); }
    // A load with the log at `level`, its file emptied before and written out after.
    WorkItemList loadLoggedAt(LogLevel level) {
        LogManager::shared().setMinimumLogLevel(level);
        LogManager::shared().setFileLogLevel(level);
        FileLogger::clearLogFile();
        const WorkItemList tasks = awaitResult(m_source->fetchTasks());
        FileLogger::waitUntilIdle();
        return tasks;
    }
    static std::shared_ptr<PlainTextWorkItem> find(const WorkItemList& tasks, const QString& id) {
        for (const auto& t : tasks)
            if (t->id() == id) return std::dynamic_pointer_cast<PlainTextWorkItem>(t);
        return nullptr;
    }
    QList<PersistentTaskPosition> positions() { return db().positionService().loadAllPositions().value(); }
    std::optional<PersistentTaskPosition> position(const QString& id) {
        for (const auto& p : positions())
            if (p.id == id) return p;
        return std::nullopt;
    }
    // A task row stored directly, as older versions or imports leave them.
    void storeRow(const QString& id, const QString& name, const QStringList& hashtags = {}, bool complete = false,
                  OptionalDate completion = {}, TagPtr tag = {}) {
        PlainTextWorkItem row(id, name, QStringLiteral("row note"), std::nullopt, completion,
                              QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC),
                              QDateTime(QDate(2025, 1, 2), QTime(8, 0), Qt::UTC), true, ProjectPtr(), tag, complete,
                              false, std::nullopt, std::nullopt, std::nullopt, hashtags, std::nullopt);
        ASSERT_TRUE(db().taskService().saveTask(row));
    }
    QString failureOf(QFuture<QString> future) {
        waitFor(future);
        try {
            future.waitForFinished();
        } catch (const AppError& error) {
            return error.typeName() + QLatin1Char('/') + QString::number(error.code());
        }
        return {};
    }

    FakeClock m_clock{QDateTime(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC)};
    QTemporaryDir m_dir;
    QList<Column> m_columns;
    SwimLane m_lane;
    SwimLane m_otherLane;
    std::unique_ptr<PlainTextTaskManager> m_source;
};

// What a load records of rows without a place (each gets one) and of places
// without a row (they are cleaned up): warnings the tests provoke on purpose.
void expectUnmatchedRowRecords() {
    for (const char* text : {"Position not found for task", "tasks in SQLite without positions!", "Task without position",
                             "positions without task data in SQLite", "Orphaned position ID",
                             "No SQLite data found for task ID"})
        MessageCapture::expectInTest(QString::fromUtf8(text));
}

}  // namespace

TEST_F(PlainTextSourceTest, Identity) {
    struct Case {
        const char* id;
        bool claimed;
    };
    for (const Case& c : {Case{"plaintext-", true}, Case{"plaintext-ABC", true}, Case{"Plaintext-ABC", false},
                          Case{"plaintext", false}, Case{"reminder_1", false}, Case{"", false}})
        EXPECT_EQ(m_source->canHandle(QString::fromLatin1(c.id)), c.claimed) << c.id;
    EXPECT_EQ(m_source->taskManagerName(), QStringLiteral("Plain Text"));
    EXPECT_TRUE(m_source->checkPermissions());
    EXPECT_EQ(m_source->getPermissionsGuidance(), QStringLiteral("No permissions required for plain text tasks."));
}

TEST_F(PlainTextSourceTest, CreatedAndChangedTasksSurviveARestartWithEveryField) {
    const QDateTime due(QDate(2025, 3, 1), QTime(17, 0), Qt::UTC);
    const QDateTime defer(QDate(2025, 2, 20), QTime(9, 0), Qt::UTC);
    QStringList announced;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("TaskAddedToBoardState"), [&](const Notification& n) { announced.append(n.object.toString()); });

    const QString milk = create(QStringLiteral("Buy milk"), {QStringLiteral("Work"), QStringLiteral("home")},
                                QStringLiteral("Errands"), due, defer, QStringLiteral("2 litres"));
    EXPECT_TRUE(milk.startsWith(QStringLiteral("plaintext-")));
    EXPECT_EQ(milk.size(), 10 + 36);
    EXPECT_EQ(milk, milk.toUpper().replace(QStringLiteral("PLAINTEXT-"), QStringLiteral("plaintext-")));
    EXPECT_TRUE(announced.isEmpty());  // announced after the call has returned
    m_clock.runDue();
    EXPECT_EQ(announced, QStringList{milk});
    NotificationCenter::defaultCenter().removeObserver(token);

    const auto cached = m_source->loadedTasks().last();
    EXPECT_EQ(cached->originalText(), QStringLiteral("- [ ] Buy milk #Work #home"));
    EXPECT_EQ(cached->hashtags(), (QStringList{QStringLiteral("Work"), QStringLiteral("home")}));
    EXPECT_EQ(cached->tag()->id(), QStringLiteral("tag-work"));
    EXPECT_EQ(cached->tag()->name(), QStringLiteral("Work"));

    const QString bread = create(QStringLiteral("Bake bread"));
    const QString plain = create(QStringLiteral("Plain"), {}, QString());
    EXPECT_TRUE(m_source->loadedTasks().last()->project());
    EXPECT_EQ(m_source->loadedTasks().last()->project()->id(), QString());

    EXPECT_TRUE(awaitResult(m_source->setTaskName(milk, QStringLiteral("Buy oat milk"))));
    EXPECT_TRUE(awaitResult(m_source->flagTask(milk, true)));
    EXPECT_TRUE(awaitResult(m_source->markTaskComplete(bread)));
    EXPECT_TRUE(awaitResult(m_source->markTaskComplete(plain)));
    EXPECT_TRUE(awaitResult(m_source->markTaskIncomplete(plain)));
    EXPECT_FALSE(awaitResult(m_source->setTaskName(QStringLiteral("plaintext-unknown"), QStringLiteral("x"))));

    restart();
    // Stored but not cached: a change cannot find it before the first load.
    EXPECT_FALSE(awaitResult(m_source->setTaskName(milk, QStringLiteral("too early"))));
    const WorkItemList tasks = reload();
    ASSERT_EQ(tasks.size(), 3);
    const auto milkTask = find(tasks, milk);
    ASSERT_TRUE(milkTask);
    EXPECT_EQ(milkTask->name(), QStringLiteral("Buy oat milk"));
    EXPECT_EQ(milkTask->note(), QStringLiteral("2 litres"));
    EXPECT_TRUE(milkTask->isFlagged());
    EXPECT_EQ(milkTask->dueDate(), due);
    EXPECT_EQ(milkTask->deferDate(), defer);
    ASSERT_TRUE(milkTask->project());
    EXPECT_EQ(milkTask->project()->name(), QStringLiteral("Errands"));
    EXPECT_EQ(milkTask->tag()->id(), QStringLiteral("tag-work"));
    EXPECT_EQ(milkTask->hashtags(), (QStringList{QStringLiteral("Work"), QStringLiteral("home")}));
    EXPECT_EQ(milkTask->originalText(), QStringLiteral("- [ ] Buy milk #Work #home"));
    EXPECT_FALSE(milkTask->eisenhowerPriority());

    const auto breadTask = find(tasks, bread);
    EXPECT_TRUE(breadTask->isComplete());
    EXPECT_EQ(breadTask->completionDate(), m_clock.now());
    const auto plainTask = find(tasks, plain);
    EXPECT_FALSE(plainTask->isComplete());
    EXPECT_FALSE(plainTask->completionDate());

    // Every created task is in To Do and the default lane, one after another.
    QList<qint64> stored;
    for (const QString& id : {milk, bread, plain}) {
        const auto p = position(id);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->columnId, m_columns[0].id);
        EXPECT_EQ(p->swimLaneId, m_lane.id);
        stored.append(p->position);
    }
    EXPECT_EQ(stored, (QList<qint64>{0, 1024, 2048}));

    // The completed ones are the analysis' answer, whatever the look-back.
    for (int days : {0, 7, -1}) EXPECT_EQ(awaitResult(m_source->fetchCompletedTasks(days)).size(), 1);
}

// A column this version does not know (added by a later one, whose version
// is not recorded) keeps its value through the source's writes.
TEST_F(PlainTextSourceTest, ARenameAndACompletionKeepAColumnThisVersionDoesNotKnow) {
    const QString task = create(QStringLiteral("Draft the plan"));
    rawSql("ALTER TABLE plainTextTasks ADD COLUMN estimateMinutes INTEGER; UPDATE plainTextTasks SET estimateMinutes = 45");
    restart();
    ASSERT_EQ(reload().size(), 1);
    EXPECT_TRUE(awaitResult(m_source->setTaskName(task, QStringLiteral("Draft the whole plan"))));
    EXPECT_TRUE(awaitResult(m_source->markTaskComplete(task)));
    restart();
    const auto stored = find(reload(), task);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), QStringLiteral("Draft the whole plan"));
    EXPECT_TRUE(stored->isComplete());
    m_source.reset();
    PersistenceManager::resetShared();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT estimateMinutes FROM plainTextTasks", -1, &read, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(read, 0), 45);
    sqlite3_finalize(read);
    sqlite3_close(raw);
}

TEST_F(PlainTextSourceTest, LoadMatchesRowsWithPositions) {
    expectUnmatchedRowRecords();
    // A positioned row whose tag comes from its first hashtag; its block comes from the position.
    storeRow(QStringLiteral("plaintext-HASH"), QStringLiteral("Hashtagged"), {QStringLiteral("Urgent"), QStringLiteral("later")});
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-HASH"), m_columns[1].id, 0, m_lane.id));
    ASSERT_TRUE(db().saveTaskAsBlocked(QStringLiteral("plaintext-HASH"), QStringLiteral("waiting")));
    // A completed row without completion date counts as completed when last changed.
    storeRow(QStringLiteral("plaintext-DONE"), QStringLiteral("Done long ago"), {}, true);
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-DONE"), m_columns[2].id, 0, m_lane.id));
    // A place whose row is gone.
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-0000-ABCD1234"), m_columns[0].id, 0, m_lane.id));
    // Another source's place.
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("reminder_X"), m_columns[0].id, 5, m_lane.id));
    // Two rows without a place.
    storeRow(QStringLiteral("plaintext-NEW1"), QStringLiteral("New one"));
    storeRow(QStringLiteral("plaintext-NEW2"), QStringLiteral("New two"));

    const WorkItemList tasks = awaitResult(m_source->fetchTasks());
    ASSERT_EQ(tasks.size(), 5);
    EXPECT_FALSE(find(tasks, QStringLiteral("reminder_X")));

    const auto hashed = find(tasks, QStringLiteral("plaintext-HASH"));
    EXPECT_EQ(hashed->tag()->id(), QStringLiteral("tag-urgent"));
    EXPECT_EQ(hashed->tag()->name(), QStringLiteral("Urgent"));
    EXPECT_TRUE(hashed->isBlocked());
    EXPECT_EQ(hashed->blockReason(), QStringLiteral("waiting"));
    EXPECT_EQ(hashed->note(), QStringLiteral("row note"));
    EXPECT_TRUE(hashed->isFlagged());
    EXPECT_EQ(hashed->originalText(), QStringLiteral("- [ ] Hashtagged"));

    const auto done = find(tasks, QStringLiteral("plaintext-DONE"));
    EXPECT_EQ(done->completionDate(), QDateTime(QDate(2025, 1, 2), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(done->originalText(), QStringLiteral("- [x] Done long ago"));

    const auto orphan = find(tasks, QStringLiteral("plaintext-0000-ABCD1234"));
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->name(), QStringLiteral("Imported Task ABCD1234"));
    EXPECT_EQ(orphan->originalText(), QStringLiteral("- [ ] Imported Task ABCD1234"));
    EXPECT_EQ(orphan->creationDate(), position(QStringLiteral("plaintext-0000-ABCD1234"))->lastUpdated.addSecs(-86400));
    EXPECT_FALSE(orphan->isComplete());
    EXPECT_TRUE(position(QStringLiteral("plaintext-0000-ABCD1234")));  // the place stays

    // The rows without a place come last and now have one at the end of To Do.
    EXPECT_TRUE(tasks[3]->id().startsWith(QStringLiteral("plaintext-NEW")));
    EXPECT_TRUE(tasks[4]->id().startsWith(QStringLiteral("plaintext-NEW")));
    const auto first = position(tasks[3]->id());
    const auto second = position(tasks[4]->id());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->columnId, m_columns[0].id);
    EXPECT_EQ(first->swimLaneId, m_lane.id);
    EXPECT_EQ(second->position - first->position, 1024);
    EXPECT_EQ(m_source->loadedTasks().size(), 5);
}

// A start at a large board writes a few lines at info level, not a few per
// task: the records of each task are debug records, and info gets a count.
TEST_F(PlainTextSourceTest, PerTaskLoadRecordsAreDebugRecordsAndInfoGetsTheirCount) {
    expectUnmatchedRowRecords();
    storeRow(QStringLiteral("plaintext-A"), QStringLiteral("Alpha"));
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-A"), m_columns[1].id, 0, m_lane.id));
    storeRow(QStringLiteral("plaintext-B"), QStringLiteral("Beta"));
    const QStringList perTask = {
        QStringLiteral("👉 Found SQLite data for task ID: plaintext-A, Name: 'Alpha'"),
        QStringLiteral("👉 Using task name: 'Alpha' for ID: plaintext-A"),
        QStringLiteral("🔍 Task plaintext-A creation date: 2025-01-01T08:00:00Z"),
        QStringLiteral("🔍 Creating task for SQLite data: plaintext-B - Beta"),
        QStringLiteral("🔍 Task without position plaintext-B has creation date: 2025-01-01T08:00:00Z"),
        QStringLiteral("🔍    Age would be: 31.1 days"),
        QStringLiteral("🔍 Creating position for task plaintext-B in column ") + uuidText(m_columns[0].id),
    };
    const QStringList summaries = {
        QStringLiteral("💾 Loaded 2 tasks from SQLite database"),
        QStringLiteral("💾 Task[0]: ID=plaintext-A, Name='Alpha'"),
        QStringLiteral("🔍 Found 1 plain text task positions"),
        QStringLiteral("👉 Found SQLite data for 1 of 1 plain text task positions"),
        QStringLiteral("Created 1 plain text tasks from positions"),
        QStringLiteral("Created total of 2 plain text tasks from persistence data"),
    };
    struct Case {
        LogLevel level;
        bool summariesWritten;
        bool perTaskWritten;
    };
    for (const Case c : {Case{LogLevel::debug, true, true}, Case{LogLevel::info, true, false},
                         Case{LogLevel::notice, false, false}}) {
        SCOPED_TRACE(int(c.level));
        db().positionService().deletePosition(QStringLiteral("plaintext-B"));  // placed by the previous case
        LogCapture log;
        LogManager::shared().setMinimumLogLevel(c.level);
        LogManager::shared().setFileLogLevel(c.level);
        FileLogger::clearLogFile();
        ASSERT_EQ(awaitResult(m_source->fetchTasks()).size(), 2);
        FileLogger::waitUntilIdle();
        const QString file = FileLogger::getLogFileContents().value_or(QString());
        for (const QString& line : summaries) {
            EXPECT_EQ(log.contains(line), c.summariesWritten) << line.toStdString();
            EXPECT_EQ(file.contains(QStringLiteral("] ") + line + QLatin1Char('\n')), c.summariesWritten) << line.toStdString();
        }
        for (const QString& line : perTask) {
            EXPECT_EQ(log.contains(line), c.perTaskWritten) << line.toStdString();
            EXPECT_EQ(file.contains(QStringLiteral("] ") + line + QLatin1Char('\n')), c.perTaskWritten) << line.toStdString();
        }
        // Warnings are written at every level.
        EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Task without position: plaintext-B - Beta")));
    }
    LogManager::shared().setFileLogLevel(LogLevel::info);
}

TEST_F(PlainTextSourceTest, ALargeLoadWritesEveryTasksRecordsInPlaceOrderAtDebugAndItsLostRowsAtInfo) {
    expectUnmatchedRowRecords();
    // Enough tasks that, without their records, they are built on several
    // threads; some places have lost their row.
    constexpr int count = 700;
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
        "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
        "SELECT printf('plaintext-%04d', x), 'Task ' || x, 'note', 757411200 + x, 757411200 + x, 0, x % 4 = 0,\n"
        "    '', '', '', '', CASE WHEN x % 3 = 0 THEN 'tag' ELSE '' END, '' FROM n WHERE x % 50 != 7;\n"
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO taskPositions (id, columnId, position, lastUpdated, isBlocked, taskSource)\n"
        "SELECT printf('plaintext-%04d', x), CASE WHEN x % 2 = 0 THEN '%2' ELSE '%3' END, (x * 7919) % 1000,\n"
        "    757411200 + 86400 * 3 + x, 0, 'plaintext' FROM n;")
        .arg(QString::number(count - 1), uuidText(m_columns[0].id), uuidText(m_columns[1].id));
    rawSql(sql.toUtf8().constData());

    // Each place's three records, in the order of the places.
    QStringList expected;
    QStringList orderedIds;
    for (const PersistentTaskPosition& p : positions()) {
        orderedIds.append(p.id);
        const int x = p.id.mid(10).toInt();
        const QDateTime created = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC).addSecs(x);
        if (x % 50 == 7) {
            expected << QStringLiteral("🚨 No SQLite data found for task ID: ") + p.id
                     << QStringLiteral("👉 Using task name: 'Imported Task ") + p.id.right(8) + QStringLiteral("' for ID: ") + p.id
                     << QStringLiteral("🔍 Task ") + p.id + QStringLiteral(" creation date: ") +
                            p.lastUpdated.addSecs(-86400).toString(Qt::ISODate);
        } else {
            const QString name = QStringLiteral("Task %1").arg(x);
            expected << QStringLiteral("👉 Found SQLite data for task ID: ") + p.id + QStringLiteral(", Name: '") + name + QLatin1Char('\'')
                     << QStringLiteral("👉 Using task name: '") + name + QStringLiteral("' for ID: ") + p.id
                     << QStringLiteral("🔍 Task ") + p.id + QStringLiteral(" creation date: ") + created.toString(Qt::ISODate);
        }
    }
    ASSERT_EQ(orderedIds.size(), count);
    const auto isPerTask = [](const QString& text) {
        return text.contains(QStringLiteral("👉 Found SQLite data for task ID: ")) ||
               text.contains(QStringLiteral("👉 Using task name: ")) || text.contains(QStringLiteral("🔍 Task plaintext-")) ||
               text.contains(QStringLiteral("🚨 No SQLite data"));
    };

    // At info only the warnings of the lost rows are left, still in place order.
    QStringList lostRows;
    for (const QString& record : expected)
        if (record.startsWith(QStringLiteral("🚨 "))) lostRows.append(record);
    ASSERT_EQ(lostRows.size(), count / 50);

    // Debug first: its load builds every task, which the second load keeps.
    for (const LogLevel level : {LogLevel::debug, LogLevel::info}) {
        SCOPED_TRACE(int(level));
        LogCapture log;
        if (level == LogLevel::info) {
            expected = lostRows;
            restart();  // a first build again: made on several threads
        }
        const WorkItemList tasks = loadLoggedAt(level);
        ASSERT_EQ(tasks.size(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(tasks[i]->id(), orderedIds[i]);

        const QStringList lines = log.lines();
        QStringList records;
        for (const QString& line : lines)
            if (isPerTask(line)) records.append(line);
        ASSERT_EQ(records.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(records[i].contains(expected[i] + QStringLiteral(" ["))) << i << ": " << records[i].toStdString();
        QStringList fileRecords;
        for (const QString& line : FileLogger::getLogFileContents().value_or(QString()).split(QLatin1Char('\n')))
            if (isPerTask(line)) fileRecords.append(line);
        ASSERT_EQ(fileRecords.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(fileRecords[i].endsWith(QStringLiteral("] ") + expected[i])) << i << ": " << fileRecords[i].toStdString();
        // Records put together on several threads are stamped as they are
        // written, so the file's times never go back.
        for (qsizetype i = 1; i < fileRecords.size(); ++i)
            ASSERT_LE(fileRecords[i - 1].left(25), fileRecords[i].left(25)) << i;
        // Written from the load wherever they are written.
        EXPECT_TRUE(fileRecords.first().contains(QStringLiteral(" load] "))) << fileRecords.first().toStdString();
        EXPECT_TRUE(fileRecords.last().contains(QStringLiteral(" load] "))) << fileRecords.last().toStdString();

        // With debug records each task's construction is told right after its records.
        if (level == LogLevel::debug) {
            for (const QString& id : {orderedIds.first(), orderedIds[357], orderedIds.last()}) {
                const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral(".*🔍 Task ") + id + QStringLiteral(" creation date.*")));
                ASSERT_GE(at, 0) << id.toStdString();
                ASSERT_LT(at + 1, lines.size());
                EXPECT_TRUE(lines[at + 1].contains(QStringLiteral("Creating PlainTextWorkItem with id: ") + id)) << id.toStdString();
            }
        }
    }
}

TEST_F(PlainTextSourceTest, AReloadKeepsTheTasksThatAreUnchangedAndBuildsTheOthers) {
    const QString a = create(QStringLiteral("Alpha"));
    const QString b = create(QStringLiteral("Beta"), {QStringLiteral("home")});
    const QString c = create(QStringLiteral("Gamma"));
    const QString d = create(QStringLiteral("Delta"));
    WorkItemList before = awaitResult(m_source->fetchTasks());
    ASSERT_EQ(before.size(), 4);
    const auto sql = [this](const QString& text) { rawSql(text.toUtf8().constData()); };

    struct Case {
        const char* what;
        std::function<void(const WorkItemList&)> change;
        QStringList rebuilt;
    };
    const QList<Case> cases = {
        {"nothing changed", [](const WorkItemList&) {}, {}},
        {"a row renamed", [&](const WorkItemList&) { sql(QStringLiteral("UPDATE plainTextTasks SET name = 'Alpha 2' WHERE id = '%1'").arg(a)); }, {a}},
        {"a place blocked", [&](const WorkItemList&) { sql(QStringLiteral("UPDATE taskPositions SET isBlocked = 1 WHERE id = '%1'").arg(b)); }, {b}},
        {"its block given a reason", [&](const WorkItemList&) { sql(QStringLiteral("UPDATE taskPositions SET blockReason = 'waiting' WHERE id = '%1'").arg(b)); }, {b}},
        {"a row completed", [&](const WorkItemList&) { sql(QStringLiteral("UPDATE plainTextTasks SET isComplete = 1 WHERE id = '%1'").arg(c)); }, {c}},
        {"a tag word changed", [&](const WorkItemList&) { sql(QStringLiteral("UPDATE plainTextTasks SET hashtags = 'work' WHERE id = '%1'").arg(b)); }, {b}},
        // A task whose tag comes from its first word, in another case.
        {"a first word given", [&](const WorkItemList&) { sql(QStringLiteral("UPDATE plainTextTasks SET hashtags = 'Urgent,later' WHERE id = '%1'").arg(d)); }, {d}},
        {"nothing changed since", [](const WorkItemList&) {}, {}},
        // The places swap: the tasks come in another order, each still kept.
        {"places swapped", [&](const WorkItemList& tasks) {
             sql(QStringLiteral("UPDATE taskPositions SET position = CASE id WHEN '%1' THEN %3 ELSE %4 END WHERE id IN ('%1', '%2')")
                     .arg(tasks[0]->id(), tasks[1]->id(), QString::number(position(tasks[1]->id())->position),
                          QString::number(position(tasks[0]->id())->position)));
         }, {}},
        // What was changed only in memory is not what is stored: built again from storage.
        {"changed in memory only", [&](const WorkItemList& tasks) {
             find(tasks, a)->setEisenhowerPriority(EisenhowerPriority::doNow);
             find(tasks, c)->setName(QStringLiteral("Unsaved"));
         }, {a, c}},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.what);
        step.change(before);
        const WorkItemList after = awaitResult(m_source->fetchTasks());
        ASSERT_EQ(after.size(), 4);
        for (const auto& task : after) {
            const std::shared_ptr<PlainTextWorkItem> earlier = find(before, task->id());
            ASSERT_TRUE(earlier) << task->id().toStdString();
            EXPECT_EQ(task.get() != earlier.get(), step.rebuilt.contains(task->id())) << task->id().toStdString();
        }
        before = after;
    }
    // What the steps stored is what the tasks hold.
    EXPECT_EQ(find(before, a)->name(), QStringLiteral("Alpha 2"));
    EXPECT_FALSE(find(before, a)->eisenhowerPriority());
    EXPECT_TRUE(find(before, b)->isBlocked());
    EXPECT_EQ(find(before, b)->blockReason(), QStringLiteral("waiting"));
    EXPECT_EQ(find(before, b)->hashtags(), QStringList{QStringLiteral("work")});
    EXPECT_TRUE(find(before, c)->isComplete());
    EXPECT_EQ(find(before, c)->name(), QStringLiteral("Gamma"));
    ASSERT_TRUE(find(before, d)->tag());
    EXPECT_EQ(find(before, d)->tag()->id(), QStringLiteral("tag-urgent"));

    // A forced reload builds every task anew.
    const WorkItemList forced = reload();
    ASSERT_EQ(forced.size(), 4);
    for (const auto& task : forced) EXPECT_NE(task.get(), find(before, task->id()).get());
}

TEST_F(PlainTextSourceTest, ALargeLoadMatchesEveryRowToItsPlaceAcrossSlices) {
    expectUnmatchedRowRecords();
    // Large enough that rows are matched to places in several slices at once:
    // some places have lost their row, some rows never had a place.
    constexpr int count = 5000;
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
        "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
        "SELECT printf('plaintext-%05d', x), 'Task ' || x, '', 757411200 + x, 757411200 + x, 0, 0,\n"
        "    '', '', '', '', '', '' FROM n WHERE x % 50 != 7;\n"
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO taskPositions (id, columnId, position, lastUpdated, isBlocked, taskSource)\n"
        "SELECT printf('plaintext-%05d', x), CASE WHEN x % 2 = 0 THEN '%2' ELSE '%3' END, (x * 7919) % 10007,\n"
        "    757411200 + x, 0, 'plaintext' FROM n WHERE x % 97 != 5;")
        .arg(QString::number(count - 1), uuidText(m_columns[0].id), uuidText(m_columns[1].id));
    rawSql(sql.toUtf8().constData());

    // Every place in stored order (a placeholder where the row is gone), then
    // the rows without a place, newest first.
    QStringList expectedIds;
    QStringList expectedNames;
    for (const PersistentTaskPosition& p : positions()) {
        const int x = p.id.mid(10).toInt();
        expectedIds.append(p.id);
        expectedNames.append(x % 50 == 7 ? QStringLiteral("Imported Task ") + p.id.right(8) : QStringLiteral("Task %1").arg(x));
    }
    qsizetype withoutPlace = 0;
    for (int x = count - 1; x >= 0; --x) {
        if (x % 97 != 5 || x % 50 == 7) continue;
        expectedIds.append(QStringLiteral("plaintext-%1").arg(x, 5, 10, QLatin1Char('0')));
        expectedNames.append(QStringLiteral("Task %1").arg(x));
        ++withoutPlace;
    }
    ASSERT_GT(withoutPlace, 10);

    LogCapture log;
    const WorkItemList tasks = awaitResult(m_source->fetchTasks());
    ASSERT_EQ(tasks.size(), expectedIds.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        ASSERT_EQ(tasks[i]->id(), expectedIds[i]) << i;
        ASSERT_EQ(tasks[i]->name(), expectedNames[i]) << i;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Found %1 tasks in SQLite without positions!").arg(withoutPlace)));
    // The first five of them are named, newest first.
    QStringList named;
    for (const QString& line : log.lines())
        if (const qsizetype at = line.indexOf(QStringLiteral("⚠️ Task without position: ")); at >= 0)
            named.append(line.mid(at + 26, 15));
    EXPECT_EQ(named.join(u' ').toStdString(), expectedIds.mid(tasks.size() - withoutPlace, 5).join(u' ').toStdString());
    // Each row without a place has one now.
    for (qsizetype i = tasks.size() - withoutPlace; i < tasks.size(); ++i)
        ASSERT_TRUE(position(expectedIds[i]).has_value()) << expectedIds[i].toStdString();

    // Reloads compare the previous tasks with their rows across slices too:
    // an unchanged task comes back as it is, a changed one is built anew.
    const WorkItemList placed = awaitResult(m_source->fetchTasks());
    const QStringList renamed = {QStringLiteral("plaintext-00100"), QStringLiteral("plaintext-04900")};
    rawSql("UPDATE plainTextTasks SET name = 'Renamed' WHERE id IN ('plaintext-00100', 'plaintext-04900');");
    const WorkItemList again = awaitResult(m_source->fetchTasks());
    ASSERT_EQ(again.size(), placed.size());
    for (qsizetype i = 0; i < again.size(); ++i) {
        ASSERT_EQ(again[i]->id(), placed[i]->id()) << i;
        const bool changed = renamed.contains(again[i]->id());
        // A place whose row is gone gets a new placeholder every time.
        const bool placeholder = again[i]->name().startsWith(QStringLiteral("Imported Task "));
        ASSERT_EQ(again[i].get() == placed[i].get(), !changed && !placeholder) << again[i]->id().toStdString();
        if (changed) {
            EXPECT_EQ(again[i]->name(), QStringLiteral("Renamed"));
        }
    }
}

TEST_F(PlainTextSourceTest, PerTaskLoadRecordsKeepPercentMarkersInANameAndIdAsTheyAre) {
    expectUnmatchedRowRecords();
    // The records are put together piece by piece: a value holding "%1" or
    // "%2" is never taken for a place of the next value.
    const QString id = QStringLiteral("plaintext-50%2");
    const QString name = QStringLiteral("Save 50%1 now %2");
    storeRow(id, name);
    ASSERT_TRUE(db().positionService().saveTaskPosition(id, m_columns[1].id, 0, m_lane.id));
    const QStringList expected = {
        QStringLiteral("👉 Found SQLite data for task ID: plaintext-50%2, Name: 'Save 50%1 now %2'"),
        QStringLiteral("👉 Using task name: 'Save 50%1 now %2' for ID: plaintext-50%2"),
        QStringLiteral("🔍 Task plaintext-50%2 creation date: 2025-01-01T08:00:00Z"),
    };
    LogCapture log;
    LogManager::shared().setFileLogLevel(LogLevel::debug);
    FileLogger::clearLogFile();
    ASSERT_EQ(awaitResult(m_source->fetchTasks()).size(), 1);
    FileLogger::waitUntilIdle();
    LogManager::shared().setFileLogLevel(LogLevel::info);
    const QString file = FileLogger::getLogFileContents().value_or(QString());
    for (const QString& record : expected) {
        EXPECT_EQ(log.count(record), 1) << record.toStdString();
        EXPECT_TRUE(file.contains(QStringLiteral("] ") + record + QLatin1Char('\n'))) << record.toStdString();
    }
}

TEST_F(PlainTextSourceTest, AForcedReloadBuildsWhatAPlainLoadBuilds) {
    expectUnmatchedRowRecords();
    storeRow(QStringLiteral("plaintext-HASH"), QStringLiteral("Hashtagged"), {QStringLiteral("Urgent")});
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-HASH"), m_columns[1].id, 0, m_lane.id));
    ASSERT_TRUE(db().saveTaskAsBlocked(QStringLiteral("plaintext-HASH"), QStringLiteral("waiting")));
    storeRow(QStringLiteral("plaintext-DONE"), QStringLiteral("Done"), {}, true,
             QDateTime(QDate(2025, 1, 5), QTime(9, 0), Qt::UTC), std::make_shared<Tag>(QStringLiteral("t"), QStringLiteral("T")));
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-DONE"), m_columns[2].id, 0, m_lane.id));
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-GONE12345678"), m_columns[0].id, 0, m_lane.id));
    storeRow(QStringLiteral("plaintext-NEW"), QStringLiteral("New"));
    storeRow(QStringLiteral("other-ROW"), QStringLiteral("Not a plain-text id"));

    const auto describe = [](const WorkItemList& tasks) {
        QStringList lines;
        for (const auto& t : tasks) {
            const auto task = std::dynamic_pointer_cast<PlainTextWorkItem>(t);
            lines.append(QStringList{task->id(), task->name(), task->note().value_or("-"),
                                     task->creationDate().toString(Qt::ISODateWithMs),
                                     task->modificationDate() ? task->modificationDate()->toString(Qt::ISODateWithMs) : "-",
                                     task->completionDate() ? task->completionDate()->toString(Qt::ISODateWithMs) : "-",
                                     task->isComplete() ? "complete" : "open", task->isFlagged() ? "flagged" : "-",
                                     task->tag() ? task->tag()->id() + "/" + task->tag()->name() : "-",
                                     task->isBlocked() ? "blocked:" + task->blockReason().value_or("") : "-",
                                     task->hashtags().join(','), task->originalText().value_or("-")}
                             .join(QLatin1Char('|')));
        }
        return lines;
    };
    // The first load places the rows without position; from then on both loads see the same tables.
    ASSERT_EQ(awaitResult(m_source->fetchTasks()).size(), 5);
    const QStringList loaded = describe(awaitResult(m_source->fetchTasks()));
    const QStringList reloaded = describe(reload());
    EXPECT_EQ(reloaded.join(QLatin1Char('\n')).toStdString(), loaded.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(m_source->loadedTasks().size(), 5);
}

TEST_F(PlainTextSourceTest, AForcedReloadTellsWhichOfTheFirstPlacesHaveARow) {
    expectUnmatchedRowRecords();
    // Twelve places, a row for every other one and for one task without a place.
    QSet<QString> withRow;
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("plaintext-P%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(db().positionService().saveTaskPosition(id, m_columns[0].id, i, m_lane.id));
        if (i % 2 == 0) {
            storeRow(id, id.right(3));
            withRow.insert(id);
        }
    }
    storeRow(QStringLiteral("plaintext-LOOSE"), QStringLiteral("Loose"));
    LogCapture log;
    reload();

    int told = 0;
    for (const QString& line : log.lines()) {
        if (!line.contains(QStringLiteral("] Position ID: "))) continue;
        ++told;
        const QString id = line.section(QStringLiteral("Position ID: "), 1).section(QLatin1Char(','), 0, 0);
        const bool hasRow = line.contains(QStringLiteral(", has SQLite data"));
        EXPECT_TRUE(hasRow || line.contains(QStringLiteral(", NO SQLite DATA FOUND"))) << line.toStdString();
        EXPECT_EQ(hasRow, withRow.contains(id)) << line.toStdString();
    }
    EXPECT_EQ(told, 10);
}

TEST_F(PlainTextSourceTest, ForcedReloadCleansUpOnlyAfterARealEmptyRead) {
    expectUnmatchedRowRecords();
    MessageCapture::expectInTest(QStringLiteral("Cleaning up orphaned positions to prevent loops"));
    for (const char* id : {"plaintext-A", "plaintext-B", "plaintext-C", "reminder_keep"})
        ASSERT_TRUE(db().positionService().saveTaskPosition(QString::fromLatin1(id), m_columns[0].id, 0, m_lane.id));

    // With nothing cached the store is left alone.
    LogCapture log;
    EXPECT_TRUE(reload().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("No plain text tasks found in database")));
    EXPECT_EQ(positions().size(), 4);

    // With tasks cached and no rows left, the plain-text places go.
    storeRow(QStringLiteral("plaintext-A"), QStringLiteral("A"));
    EXPECT_EQ(reload().size(), 3);
    ASSERT_TRUE(db().taskService().deleteTask(QStringLiteral("plaintext-A")));
    log.clear();
    EXPECT_TRUE(reload().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("INCONSISTENT STATE: No tasks in SQLite database but found 3 positions")));
    ASSERT_EQ(positions().size(), 1);
    EXPECT_EQ(positions()[0].id, QStringLiteral("reminder_keep"));
}

TEST_F(PlainTextSourceTest, AFailedReadFailsTheLoadAndTouchesNothing) {
    expectUnmatchedRowRecords();
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    MessageCapture::expectInTest(QStringLiteral("Could not read the plain text tasks; keeping the board as it is"));
    MessageCapture::expectInTest(QStringLiteral("Could not read the task positions; keeping the board as it is"));
    storeRow(QStringLiteral("plaintext-A"), QStringLiteral("A"));
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-B"), m_columns[1].id, 0, m_lane.id));
    EXPECT_EQ(reload().size(), 2);
    const auto before = positions();

    // The task table cannot be read: the load fails, no placeholder, no clean-up.
    rawSql("ALTER TABLE plainTextTasks RENAME TO plainTextTasksAway");
    QFuture<WorkItemList> failed = m_source->forceReloadTasks();
    waitFor(failed);
    EXPECT_THROW(failed.waitForFinished(), AppError);
    EXPECT_THROW(awaitResult(m_source->fetchTasks()), AppError);
    EXPECT_EQ(positions(), before);
    rawSql("ALTER TABLE plainTextTasksAway RENAME TO plainTextTasks");
    // The board still shows the tasks, and a change to one still reaches it.
    EXPECT_EQ(m_source->loadedTasks().size(), 2);
    EXPECT_TRUE(awaitResult(m_source->setTaskName(QStringLiteral("plaintext-A"), QStringLiteral("A renamed"))));
    EXPECT_EQ(db().taskService().loadAllTasks().value().first()->name(), QStringLiteral("A renamed"));

    // The positions cannot be read: no row is given a new place.
    rawSql("ALTER TABLE taskPositions RENAME TO taskPositionsAway");
    EXPECT_THROW(awaitResult(m_source->fetchTasks()), AppError);
    EXPECT_THROW(awaitResult(m_source->forceReloadTasks()), AppError);
    EXPECT_EQ(m_source->loadedTasks().size(), 2);
    rawSql("ALTER TABLE taskPositionsAway RENAME TO taskPositions");
    EXPECT_EQ(positions(), before);
}

TEST_F(PlainTextSourceTest, AChangeMadeWhileAReloadRunsIsInTheTasksItHandsBack) {
    const QString id = create(QStringLiteral("Draft"));
    ASSERT_EQ(reload().size(), 1);

    // The reload has asked for the tables when the rename comes, so what it
    // first reads is the old name.
    QFuture<WorkItemList> reloading = m_source->forceReloadTasks();
    QFuture<bool> renamed = m_source->setTaskName(id, QStringLiteral("Final"));
    const WorkItemList tasks = awaitResult(reloading);
    EXPECT_TRUE(awaitResult(renamed));
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0]->name(), QStringLiteral("Final"));

    // The task handed back is the one later changes reach, and a later
    // change does not write the old name back.
    EXPECT_TRUE(awaitResult(m_source->flagTask(id, true)));
    EXPECT_TRUE(tasks[0]->isFlagged());
    restart();
    const auto stored = find(reload(), id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), QStringLiteral("Final"));
    EXPECT_TRUE(stored->isFlagged());
}

TEST_F(PlainTextSourceTest, CreationFailuresKeepAndAnnounceNothing) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to save task with position, rolled back"));
    MessageCapture::expectInTest(QStringLiteral("Failed to save task and position in single transaction"));
    MessageCapture::expectInTest(QStringLiteral("No columns found in board configuration"));
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    MessageCapture::expectInTest(QStringLiteral("Could not read the target cell"));
    int announced = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("TaskAddedToBoardState"), [&](const Notification&) { ++announced; });

    rawSql("CREATE TRIGGER refuse BEFORE INSERT ON plainTextTasks BEGIN SELECT RAISE(ABORT, 'refused'); END");
    restart();
    EXPECT_EQ(failureOf(m_source->createTask(QStringLiteral("Refused"), {}, {}, {}, {}, {})), QStringLiteral("TaskCreationError/2"));
    EXPECT_TRUE(m_source->loadedTasks().isEmpty());
    rawSql("DROP TRIGGER refuse");

    // A target cell that cannot be read is not an empty one.
    rawSql("ALTER TABLE taskPositions RENAME TO taskPositions_away");
    EXPECT_EQ(failureOf(m_source->createTask(QStringLiteral("Unplaced"), {}, {}, {}, {}, {})),
              QStringLiteral("TaskCreationError/3"));
    EXPECT_TRUE(m_source->loadedTasks().isEmpty());
    rawSql("ALTER TABLE taskPositions_away RENAME TO taskPositions");

    ASSERT_TRUE(db().saveBoardConfiguration({}));
    EXPECT_EQ(failureOf(m_source->createTask(QStringLiteral("Nowhere"), {}, {}, {}, {}, {})), QStringLiteral("TaskCreationError/1"));
    EXPECT_TRUE(m_source->loadedTasks().isEmpty());
    m_clock.runAll();
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(positions().isEmpty());
    EXPECT_TRUE(db().taskService().loadAllTasks().value().isEmpty());
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PlainTextSourceTest, BoardsWithoutDefaultLaneOrOpenColumns) {
    // No lane with the default stable id: the first lane.
    ASSERT_TRUE(db().saveSwimLaneConfiguration({m_otherLane}));
    const QString first = create(QStringLiteral("First lane"));
    EXPECT_EQ(position(first)->swimLaneId, m_otherLane.id);

    // Only a completed column: that column.
    Column done = m_columns[2];
    ASSERT_TRUE(db().saveBoardConfiguration({done}));
    const QString completedColumn = create(QStringLiteral("Into done"));
    EXPECT_EQ(position(completedColumn)->columnId, done.id);
}

// A change the database does not store fails with the database's reason
// (for the message the user gets) and undoes the cached change.
TEST_F(PlainTextSourceTest, AChangeNotStoredFailsWithTheReasonAndUndoesTheCachedChange) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to store the change of plain text task"));
    const QString id = create(QStringLiteral("Keep me"));
    const auto task = m_source->loadedTasks().last();
    const OptionalDate modified = task->modificationDate();
    rawSql("CREATE TRIGGER refuse BEFORE INSERT ON plainTextTasks BEGIN SELECT RAISE(ABORT, 'refused'); END");
    rawSql("CREATE TRIGGER refuseUpdate BEFORE UPDATE ON plainTextTasks BEGIN SELECT RAISE(ABORT, 'refused'); END");
    m_clock.advance(60000);
    const auto reason = [](QFuture<bool> change) {
        waitFor(change);
        try {
            change.waitForFinished();
        } catch (const AppError& error) {
            return error.message();
        }
        return QStringLiteral("no failure");
    };
    const QString expected = QStringLiteral("the board database did not store it (refused)");
    EXPECT_EQ(reason(m_source->markTaskComplete(id)), expected);
    EXPECT_FALSE(task->isComplete());
    EXPECT_FALSE(task->completionDate());
    EXPECT_EQ(task->modificationDate(), modified);
    EXPECT_EQ(reason(m_source->setTaskName(id, QStringLiteral("Lost"))), expected);
    EXPECT_EQ(task->name(), QStringLiteral("Keep me"));
    EXPECT_EQ(reason(m_source->flagTask(id, true)), expected);
    EXPECT_FALSE(task->isFlagged());
    // A task the source does not hold is still a plain refusal.
    EXPECT_FALSE(awaitResult(m_source->setTaskName(QStringLiteral("plaintext-unknown"), QStringLiteral("x"))));
}

TEST_F(PlainTextSourceTest, RemovalsLeaveNothingBehind) {
    expectUnmatchedRowRecords();
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to remove some plain text tasks from the board database"));
    const QString a = create(QStringLiteral("A"));
    const QString b = create(QStringLiteral("B"));
    const QString c = create(QStringLiteral("C"));
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("reminder_keep"), m_columns[0].id, 9, m_lane.id));

    EXPECT_TRUE(m_source->removePlainTextTasks({a}));
    EXPECT_FALSE(position(a));
    EXPECT_EQ(m_source->loadedTasks().size(), 2);
    EXPECT_EQ(db().taskService().loadAllTasks().value().size(), 2);
    EXPECT_TRUE(m_source->removePlainTextTasks({}));
    EXPECT_TRUE(m_source->removePlainTextTasks({QStringLiteral("plaintext-never-stored")}));

    // Removing everything takes the places too: no imported task comes back.
    EXPECT_TRUE(m_source->removeAllPlainTextTasks());
    EXPECT_TRUE(m_source->loadedTasks().isEmpty());
    const QString d = create(QStringLiteral("D"));
    const WorkItemList tasks = reload();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0]->id(), d);
    EXPECT_TRUE(position(QStringLiteral("reminder_keep")));
    (void)b;
    (void)c;

    // A delete the database refuses makes the removal answer false.
    rawSql("CREATE TRIGGER refuseDelete BEFORE DELETE ON plainTextTasks BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(m_source->removePlainTextTasks({d}));
    EXPECT_FALSE(m_source->removeAllPlainTextTasks());
}

// Another program wrote task ids as bytes (BLOBs): SQLite keeps such a row
// beside the row of the same id stored as text. Every load shows one task
// per id, the text row's (the row this program's own changes update),
// whichever row is read first and whether or not the id has a place, and
// logs the duplicate by its id. A row stored only as bytes reads as its
// text; a removal takes both rows, so the twin never comes back as the card.
TEST_F(PlainTextSourceTest, AnIdStoredAsTextAndAsBytesIsOneTaskTheTextRowsAndTheTwinIsLogged) {
    expectUnmatchedRowRecords();
    MessageCapture::expectInTest(QStringLiteral("Two stored plain text tasks have the id"));
    storeRow(QStringLiteral("plaintext-PLACED"), QStringLiteral("Placed as text"));
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("plaintext-PLACED"), m_columns[1].id, 0, m_lane.id));
    storeRow(QStringLiteral("plaintext-LOOSE"), QStringLiteral("Loose as text"));
    // Newer than the text rows, so a read newest first meets the twins first.
    rawSql("INSERT INTO plainTextTasks (id, name, creationDate, modificationDate) VALUES"
           " (CAST('plaintext-PLACED' AS BLOB), 'Placed as bytes', 790000000, 790000000),"
           " (CAST('plaintext-LOOSE' AS BLOB), 'Loose as bytes', 790000000, 790000000),"
           " (CAST('plaintext-BYTES' AS BLOB), 'Only bytes', 780000000, 780000000)");

    const auto names = [](const WorkItemList& tasks) {
        QStringList named;
        for (const auto& task : tasks) named.append(task->id() + QLatin1Char('=') + task->name());
        named.sort();
        return named;
    };
    const QStringList expected{QStringLiteral("plaintext-BYTES=Only bytes"),
                               QStringLiteral("plaintext-LOOSE=Loose as text"),
                               QStringLiteral("plaintext-PLACED=Placed as text")};
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        LogCapture log;
        EXPECT_EQ(names(load == 0 ? awaitResult(m_source->fetchTasks()) : reload()), expected);
        for (const char* id : {"plaintext-PLACED", "plaintext-LOOSE"})
            EXPECT_TRUE(log.contains(QStringLiteral("Two stored plain text tasks have the id %1; showing the one "
                                                    "stored as text")
                                         .arg(QLatin1String(id))))
                << id;
        EXPECT_FALSE(log.contains(QStringLiteral("plaintext-BYTES; showing")));
    }
    EXPECT_EQ(db().taskService().countTasks(), 3);
    EXPECT_EQ(position(QStringLiteral("plaintext-PLACED"))->columnId, m_columns[1].id);

    // A change made on the card reaches the row shown.
    EXPECT_TRUE(awaitResult(m_source->setTaskName(QStringLiteral("plaintext-PLACED"), QStringLiteral("Renamed"))));
    restart();
    EXPECT_EQ(find(reload(), QStringLiteral("plaintext-PLACED"))->name(), QStringLiteral("Renamed"));

    EXPECT_TRUE(m_source->removePlainTextTasks({QStringLiteral("plaintext-PLACED"), QStringLiteral("plaintext-BYTES")}));
    EXPECT_EQ(names(reload()), QStringList{QStringLiteral("plaintext-LOOSE=Loose as text")});
    EXPECT_TRUE(m_source->removeAllPlainTextTasks());
    EXPECT_TRUE(reload().isEmpty());
    EXPECT_EQ(db().taskService().countTasks(), 0);
}

TEST_F(PlainTextSourceTest, AReloadTakesTheTablesReadAheadOnlyWhileTheDatabaseIsWhereItStood) {
    expectUnmatchedRowRecords();
    const QString id = QStringLiteral("plaintext-AHEAD");
    // What changes between the read ahead and the reload; the task the
    // reload hands back must hold it, whatever was read ahead.
    struct Case {
        const char* what;
        std::function<void()> change;
        QString name;
        bool blocked;
        // Whether the reload says it reads again (when the read ahead was in
        // before the change).
        bool readAgain;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, QStringLiteral("Draft"), false, false},
        {"renamed by another program",
         [this] { rawSql("UPDATE plainTextTasks SET name = 'Elsewhere' WHERE id = 'plaintext-AHEAD';"); },
         QStringLiteral("Elsewhere"), false, true},
        {"blocked by another program",
         [this] { rawSql("UPDATE taskPositions SET isBlocked = 1 WHERE id = 'plaintext-AHEAD';"); },
         QStringLiteral("Draft"), true, true},
        {"renamed on the board's own connection", [this, id] { storeRow(id, QStringLiteral("Own")); },
         QStringLiteral("Own"), false, true},
        {"renamed through the source",
         [this, id] { ASSERT_TRUE(awaitResult(m_source->setTaskName(id, QStringLiteral("Source")))); },
         QStringLiteral("Source"), false, false},
    };
    for (const Case& c : cases) {
        for (const bool readIn : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (readIn ? ", read in first" : ", still reading"));
            rawSql("DELETE FROM plainTextTasks; DELETE FROM taskPositions;");
            storeRow(id, QStringLiteral("Draft"));
            ASSERT_TRUE(db().positionService().saveTaskPosition(id, m_columns[1].id, 0, m_lane.id));
            restart();
            ASSERT_EQ(reload().size(), 1);  // what the source has cached when the change comes

            m_source->readAhead();
            // The executor has the rows (and the stamp) behind it.
            if (readIn) db().onQueue([] {});
            c.change();
            LogCapture log;
            const auto task = find(reload(), id);
            ASSERT_TRUE(task);
            EXPECT_EQ(task->name().toStdString(), c.name.toStdString());
            EXPECT_EQ(task->isBlocked(), c.blocked);
            if (readIn) {
                EXPECT_EQ(log.contains(QStringLiteral("read ahead; reading them again")), c.readAgain);
            }
            // Taken once: the next reload reads anew.
            rawSql("UPDATE plainTextTasks SET name = 'Later' WHERE id = 'plaintext-AHEAD';");
            EXPECT_EQ(find(reload(), id)->name().toStdString(), "Later");
        }
    }
}

TEST_F(PlainTextSourceTest, TasksBuiltAheadAreHandedBackWithEachPlacesRecordsWrittenOnceInPlaceOrder) {
    // Enough places that, without their records, a build is made on several threads.
    constexpr int count = 700;
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
        "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
        "SELECT printf('plaintext-%04d', x), 'Task ' || x, '', 757411200 + x, 757411200 + x, 0, 0,\n"
        "    CASE WHEN x % 3 = 0 THEN 'Project' ELSE '' END, CASE WHEN x % 3 = 0 THEN 'p1' ELSE '' END,\n"
        "    '', '', '', '' FROM n;\n"
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO taskPositions (id, columnId, position, lastUpdated, isBlocked, taskSource)\n"
        "SELECT printf('plaintext-%04d', x), '%2', (x * 7919) % 1000, 757411200 + x, 0, 'plaintext' FROM n;")
        .arg(QString::number(count - 1), uuidText(m_columns[0].id));
    rawSql(sql.toUtf8().constData());
    QStringList placeOrder;
    for (const PersistentTaskPosition& p : positions()) placeOrder.append(p.id);
    ASSERT_EQ(placeOrder.size(), count);

    LogCapture log;
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);
    const QString found = QStringLiteral("👉 Found SQLite data for task ID: ");
    const auto recordedIds = [&] {
        QStringList ids;
        for (const QString& line : log.lines())
            if (const qsizetype at = line.indexOf(found); at >= 0)
                ids.append(line.mid(at + found.size()).section(QLatin1Char(','), 0, 0));
        return ids;
    };
    m_source->readAhead();
    const WorkItemList tasks = reload();
    ASSERT_EQ(tasks.size(), count);
    for (int i = 0; i < count; ++i) ASSERT_EQ(tasks[i]->id(), placeOrder[i]);
    const auto projected = find(tasks, QStringLiteral("plaintext-0003"));
    ASSERT_TRUE(projected && projected->project());
    EXPECT_EQ(projected->project()->name(), QStringLiteral("Project"));

    // The build ahead may still be writing them when the tasks are handed
    // back; a build made again by the reload would write them a second time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordedIds().size() >= count; }, 20000));
    FileLogger::waitUntilIdle();
    const QStringList recorded = recordedIds();
    ASSERT_EQ(recorded.size(), count) << "records written more than once";
    EXPECT_TRUE(recorded == placeOrder) << "records out of place order";
}

// What a start leaves in the log file at the default levels does not grow
// with the board: a start at a large board keeps the previous run's lines in
// the file instead of rotating them away. The fetch's time is what the
// fetch took, from the tables' read (ahead of the reload) to its tasks.
TEST_F(PlainTextSourceTest, ALoadWritesAsManyLogLinesForAFewTasksAsForThousandsAndTimesItsFetch) {
    const auto store = [this](int from, int to) {
        rawSql(QStringLiteral(
                   "WITH RECURSIVE n(x) AS (SELECT %1 UNION ALL SELECT x + 1 FROM n WHERE x < %2)\n"
                   "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
                   "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
                   "SELECT printf('plaintext-%05d', x), 'Task ' || x, '', 757411200 + x, 757411200 + x, 0, 0,\n"
                   "    '', '', '', '', '', '' FROM n;\n"
                   "WITH RECURSIVE n(x) AS (SELECT %1 UNION ALL SELECT x + 1 FROM n WHERE x < %2)\n"
                   "INSERT INTO taskPositions (id, columnId, position, lastUpdated, isBlocked, taskSource)\n"
                   "SELECT printf('plaintext-%05d', x), '%3', x, 757411200 + x, 0, 'plaintext' FROM n;")
                   .arg(QString::number(from), QString::number(to - 1), uuidText(m_columns[0].id))
                   .toUtf8()
                   .constData());
    };
    const QByteArray previousRun = "a line of the previous run\n";
    struct Case {
        int tasks;
        qsizetype lines = 0;
    };
    QList<Case> cases = {{20}, {4000}};
    int stored = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.tasks);
        store(stored, c.tasks);
        stored = c.tasks;
        restart();
        ASSERT_EQ(positions().size(), c.tasks);  // the database open and its lines written
        ASSERT_EQ(LogManager::shared().fileLogLevel(), LogLevel::info);
        FileLogger::waitUntilIdle();
        FileLogger::clearLogFile();
        FileLogger::waitUntilIdle();
        QFile file(FileLogger::fileURL().value());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(previousRun);
        file.close();

        QElapsedTimer fetch;
        fetch.start();
        m_source->readAhead();
        ASSERT_EQ(reload().size(), c.tasks);
        const double fetchMs = double(fetch.nsecsElapsed()) / 1e6;
        FileLogger::waitUntilIdle();

        const QString text = FileLogger::getLogFileContents().value_or(QString());
        // Lines of the database's opening may come before it: the previous
        // run's line stays, and the file was never moved aside.
        EXPECT_TRUE(text.contains(QString::fromUtf8(previousRun))) << "the previous run's lines stay";
        EXPECT_FALSE(QFileInfo::exists(FileLogger::previousFileURL().value()));
        c.lines = text.mid(text.indexOf(QString::fromUtf8(previousRun))).count(QLatin1Char('\n'));
        const QRegularExpression timed(QStringLiteral("📊 BENCHMARK: Plain Text fetchTasks - ([0-9.]+) ms for (\\d+) tasks"));
        const QRegularExpressionMatch told = timed.match(text);
        ASSERT_TRUE(told.hasMatch());
        EXPECT_EQ(told.captured(2).toInt(), c.tasks);
        EXPECT_GT(told.captured(1).toDouble(), 0.0);
        EXPECT_LE(told.captured(1).toDouble(), fetchMs);
    }
    EXPECT_EQ(cases[1].lines, cases[0].lines) << "lines written for " << cases[1].tasks << " tasks";
}

TEST_F(PlainTextSourceTest, ALargeFirstBuildMakesOnSeveralThreadsWhatOneThreadWould) {
    expectUnmatchedRowRecords();
    // Enough places for the first build to be made in slices on several
    // threads, with tags, projects, placeholders for lost rows and blocks.
    constexpr int count = 3000;
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
        "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
        "SELECT printf('plaintext-%05d', x), 'Task ' || x, 'note ' || x, 757411200 + x, 757411300 + x, x % 5 = 0,\n"
        "    x % 4 = 0, CASE WHEN x % 3 = 0 THEN 'Project ' || (x % 7) ELSE '' END,\n"
        "    CASE WHEN x % 3 = 0 THEN 'p' || (x % 7) ELSE '' END, CASE WHEN x % 2 = 0 THEN 'Tag' ELSE '' END,\n"
        "    CASE WHEN x % 2 = 0 THEN 't1' ELSE '' END, CASE WHEN x % 6 = 0 THEN 'urgent' ELSE '' END, ''\n"
        "    FROM n WHERE x % 40 != 9;\n"
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO taskPositions (id, columnId, position, lastUpdated, isBlocked, blockReason, taskSource)\n"
        "SELECT printf('plaintext-%05d', x), CASE WHEN x % 2 = 0 THEN '%2' ELSE '%3' END, (x * 7919) % 10007,\n"
        "    757411200 + x, x % 11 = 0, CASE WHEN x % 11 = 0 THEN 'waiting' ELSE NULL END, 'plaintext' FROM n;")
        .arg(QString::number(count - 1), uuidText(m_columns[0].id), uuidText(m_columns[1].id));
    rawSql(sql.toUtf8().constData());

    LogCapture log;
    LogManager::shared().setMinimumLogLevel(LogLevel::info);
    const WorkItemList built = reload();
    ASSERT_EQ(built.size(), count);
    // Every task, its project and its tag live on the main thread, whichever
    // thread made them.
    QThread* const main = QCoreApplication::instance()->thread();
    for (const WorkItemPtr& task : built) {
        ASSERT_EQ(task->thread(), main) << task->id().toStdString();
        if (task->project()) {
            ASSERT_EQ(task->project()->thread(), main) << task->id().toStdString();
        }
        if (task->tag()) {
            ASSERT_EQ(task->tag()->thread(), main) << task->id().toStdString();
        }
    }
    // A load built on this thread alone, over the same tables, hands back
    // the very same tasks: each holds exactly what it would build. A place
    // whose row is gone gets a new placeholder, named alike.
    const WorkItemList again = awaitResult(m_source->fetchTasks());
    ASSERT_EQ(again.size(), built.size());
    int placeholders = 0;
    for (qsizetype i = 0; i < again.size(); ++i) {
        ASSERT_EQ(again[i]->id(), built[i]->id()) << i;
        if (again[i]->name().startsWith(QStringLiteral("Imported Task "))) {
            ++placeholders;
            ASSERT_EQ(again[i]->name(), built[i]->name()) << i;
            continue;
        }
        ASSERT_EQ(again[i].get(), built[i].get()) << again[i]->id().toStdString();
    }
    EXPECT_EQ(placeholders, count / 40);
}

// Rows another program wrote without a place are placed in one write, each
// where placing them one at a time at the end of the target cell put it:
// the same column, lane, stable ids and order keys, row for row.
TEST_F(PlainTextSourceTest, RowsWithoutAPlaceAreStoredInOneWriteWhereOneAtATimePutThem) {
    expectUnmatchedRowRecords();
    struct Case {
        const char* name;
        bool defaultLane;      // the board has the default lane (else only the other lane)
        bool doneFirst;        // the completed column leads the board
        QList<int> cardsAhead; // order keys of cards already in the target cell
    };
    const QList<Case> cases = {
        {"an empty cell", true, false, {}},
        {"after the cards of the cell", true, false, {-2048, 0, 3001}},
        {"no default lane: the first lane", false, false, {5}},
        {"a completed first column: the first open one", true, true, {}},
    };
    // The stored rows and their places, each board's as the next start reads it.
    const auto describePlaces = [this] {
        QStringList lines;
        for (const PersistentTaskPosition& p : positions())
            lines.append(QStringList{p.id, uuidText(p.columnId), QString::number(p.position),
                                     p.swimLaneId ? uuidText(*p.swimLaneId) : "-", p.stableColumnId.value_or("-"),
                                     p.stableSwimLaneId.value_or("-"), p.isBlocked ? "blocked" : "-"}
                             .join(u' '));
        lines.sort();
        return lines.join(u'\n').toStdString();
    };
    const auto fresh = [this](const Case& c) {
        m_source.reset();
        PersistenceManager::resetShared();
        for (const QString suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath() + suffix);
        openDatabase();
        QList<Column> columns = m_columns;
        if (c.doneFirst) columns.move(2, 0);
        ASSERT_TRUE(db().saveBoardConfiguration(columns));
        ASSERT_TRUE(db().saveSwimLaneConfiguration(c.defaultLane ? QList<SwimLane>{m_otherLane, m_lane}
                                                                 : QList<SwimLane>{m_otherLane}));
        m_source = std::make_unique<PlainTextTaskManager>();
        // Cards with rows and places: in the target cell, in its column's
        // other lane, and in another column of its lane.
        const QUuid target = m_columns[0].id;  // the first open column: To Do
        const QUuid lane = c.defaultLane ? m_lane.id : m_otherLane.id;
        const QUuid otherLane = c.defaultLane ? m_otherLane.id : m_lane.id;
        QList<PersistentTaskPosition> places;
        const auto placed = [&](const QString& id, const QUuid& column, const QUuid& inLane, qint64 key) {
            storeRow(id, id);
            PersistentTaskPosition p;
            p.id = id;
            p.columnId = column;
            p.swimLaneId = inLane;
            p.position = key;
            p.stableColumnId = db().positionService().stableColumnId(column);
            p.stableSwimLaneId = db().positionService().stableSwimLaneId(inLane);
            places.append(p);
        };
        for (qsizetype i = 0; i < c.cardsAhead.size(); ++i)
            placed(QStringLiteral("plaintext-AHEAD%1").arg(i), target, lane, c.cardsAhead[i]);
        placed(QStringLiteral("plaintext-OTHERLANE"), target, otherLane, 90000);
        placed(QStringLiteral("plaintext-OTHERCOLUMN"), m_columns[2].id, lane, 70000);
        ASSERT_TRUE(db().positionService().batchSavePositions(places));
        for (int i = 0; i < 6; ++i) storeRow(QStringLiteral("plaintext-NEW%1").arg(i), QStringLiteral("New %1").arg(i));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One write by the load.
        fresh(c);
        if (HasFatalFailure()) return;
        const qsizetype withPlace = c.cardsAhead.size() + 2;
        const WorkItemList tasks = awaitResult(m_source->fetchTasks());
        ASSERT_EQ(tasks.size(), withPlace + 6);
        QStringList loose;
        for (qsizetype i = withPlace; i < tasks.size(); ++i) loose.append(tasks[i]->id());
        ASSERT_TRUE(std::all_of(loose.cbegin(), loose.cend(), [](const QString& id) { return id.contains("NEW"); }));
        const std::string batch = describePlaces();

        // One at a time, as each was placed before: the cell read, the task
        // saved at its count.
        fresh(c);
        const QUuid column = m_columns[0].id;
        const QUuid lane = c.defaultLane ? m_lane.id : m_otherLane.id;
        for (const QString& id : loose) {
            const auto cell = db().positionService().loadPositions(column, lane);
            ASSERT_TRUE(cell.ok());
            ASSERT_TRUE(db().positionService().saveTaskPosition(id, column, cell.value().size(), lane));
        }
        EXPECT_EQ(batch, describePlaces());
        // And the next load finds every row placed, in that order.
        const WorkItemList again = awaitResult(m_source->fetchTasks());
        ASSERT_EQ(again.size(), tasks.size());
        EXPECT_EQ(positions().size(), tasks.size());
    }
}

// A write that fails places none of the rows and loses none: the load hands
// them all over, and the next load places them.
TEST_F(PlainTextSourceTest, RowsWithoutAPlaceWhoseWriteFailsAreAllPlacedByTheNextLoad) {
    expectUnmatchedRowRecords();
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Could not place"));
    MessageCapture::expectInTest(QStringLiteral("Could not store the positions of"));
    for (const char* id : {"plaintext-A", "plaintext-B", "plaintext-C"}) storeRow(QString::fromLatin1(id), id);
    rawSql("CREATE TRIGGER refuseB BEFORE INSERT ON taskPositions WHEN NEW.id = 'plaintext-B' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(awaitResult(m_source->fetchTasks()).size(), 3);
    EXPECT_TRUE(positions().isEmpty());

    rawSql("DROP TRIGGER refuseB;");
    EXPECT_EQ(awaitResult(m_source->fetchTasks()).size(), 3);
    QList<qint64> keys;
    for (const PersistentTaskPosition& p : positions()) {
        EXPECT_EQ(p.columnId, m_columns[0].id) << p.id.toStdString();
        EXPECT_EQ(p.swimLaneId, m_lane.id) << p.id.toStdString();
        keys.append(p.position);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QList<qint64>{0, 1024, 2048}));
}

// A row of the plain-text table whose id has a stored place already (one
// that names no plain-text task) keeps that place: the write of the rows
// without a place does not move another card.
TEST_F(PlainTextSourceTest, ARowWhoseIdHasAPlaceAlreadyKeepsIt) {
    expectUnmatchedRowRecords();
    storeRow(QStringLiteral("imported-7"), QStringLiteral("Imported elsewhere"));
    storeRow(QStringLiteral("plaintext-A"), QStringLiteral("A"));
    ASSERT_TRUE(db().positionService().saveTaskPosition(QStringLiteral("imported-7"), m_columns[1].id, 0, m_otherLane.id));
    const PersistentTaskPosition before = *position(QStringLiteral("imported-7"));
    EXPECT_EQ(awaitResult(m_source->fetchTasks()).size(), 2);
    const auto kept = position(QStringLiteral("imported-7"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->columnId, before.columnId);
    EXPECT_EQ(kept->position, before.position);
    EXPECT_EQ(kept->swimLaneId, before.swimLaneId);
    ASSERT_TRUE(position(QStringLiteral("plaintext-A")));
    EXPECT_EQ(position(QStringLiteral("plaintext-A"))->columnId, m_columns[0].id);
}

// Many rows without a place are made on several threads when debug records
// are off: the tasks, their records (in the log and the file) and their
// places come out as one thread makes them, newest row first.
TEST_F(PlainTextSourceTest, ManyRowsWithoutAPlaceComeOutInRowOrderWithTheirRecordsAndPlaces) {
    expectUnmatchedRowRecords();
    constexpr int count = 1200;
    rawSql(QStringLiteral(
               "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
               "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
               "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
               "SELECT printf('plaintext-%04d', x), 'Task ' || x, NULL, 757411200 + x, 757411200 + x, 0, 0,\n"
               "    '', '', '', '', '', '' FROM n;")
               .arg(count - 1)
               .toUtf8()
               .constData());
    QStringList ids;
    QStringList expected;
    for (int x = count - 1; x >= 0; --x) {
        const QString id = QStringLiteral("plaintext-%1").arg(x, 4, 10, QLatin1Char('0'));
        ids.append(id);
        expected << QStringLiteral("🔍 Creating task for SQLite data: %1 - Task %2").arg(id, QString::number(x))
                 << QStringLiteral("🔍 Task without position %1 has creation date: ").arg(id)
                 << QStringLiteral("🔍    Age would be: ")
                 << QStringLiteral("🔍 Creating position for task %1 in column %2").arg(id, uuidText(m_columns[0].id));
    }
    const auto isPerTask = [](const QString& line) {
        return line.contains(QStringLiteral("🔍 Creating task for SQLite")) ||
               line.contains(QStringLiteral("🔍 Task without position")) || line.contains(QStringLiteral("🔍    Age")) ||
               line.contains(QStringLiteral("🔍 Creating position for task"));
    };
    for (const LogLevel level : {LogLevel::info, LogLevel::debug}) {
        SCOPED_TRACE(int(level));
        rawSql("DELETE FROM taskPositions;");
        m_source = std::make_unique<PlainTextTaskManager>();
        LogCapture log;
        const WorkItemList tasks = loadLoggedAt(level);
        ASSERT_EQ(tasks.size(), count);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(tasks[i]->id(), ids[i]) << i;
            ASSERT_EQ(tasks[i]->name(), QStringLiteral("Task %1").arg(count - 1 - i)) << i;
        }
        for (const QStringList& lines :
             {log.lines(), FileLogger::getLogFileContents().value_or(QString()).split(QLatin1Char('\n'))}) {
            QStringList records;
            for (const QString& line : lines)
                if (isPerTask(line)) records.append(line);
            // The records of each task are debug records: at info there are none.
            const QStringList want = level == LogLevel::debug ? expected : QStringList();
            ASSERT_EQ(records.size(), want.size());
            for (qsizetype i = 0; i < want.size(); ++i)
                ASSERT_TRUE(records[i].contains(want[i])) << i << ": " << records[i].toStdString();
        }
        const QList<PersistentTaskPosition> places = positions();
        ASSERT_EQ(places.size(), count);
        for (const PersistentTaskPosition& p : places)
            ASSERT_EQ(p.position, 1024 * ids.indexOf(p.id)) << p.id.toStdString();
    }
}
