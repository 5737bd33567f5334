#include "PersistenceTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {

QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void patchByte(const QString& path, qint64 offset, char value) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write(&value, 1);
}

}  // namespace

class OpenFailureTest : public PersistenceTest {
protected:
    // Every kind of call answers a failure or an empty result and nothing crashes.
    void exerciseEveryCall() {
        Column column;
        column.id = QUuid::createUuid();
        column.name = QStringLiteral("C");
        SwimLane lane;
        lane.id = QUuid::createUuid();
        lane.name = QStringLiteral("L");
        lane.stableId = QStringLiteral("l");
        EXPECT_FALSE(manager().saveBoardConfiguration({column}));
        EXPECT_FALSE(manager().saveSwimLaneConfiguration({lane}));
        EXPECT_FALSE(manager().saveFolderAssociation("f", "F", lane.id));
        EXPECT_FALSE(manager().deleteFolderAssociation("f"));
        EXPECT_FALSE(manager().findSwimlaneForFolder("f", {}).has_value());
        EXPECT_FALSE(manager().loadBoardConfiguration().value().has_value());
        EXPECT_FALSE(manager().loadSwimLaneConfiguration().value().has_value());
        manager().defaultBoardId();
        manager().cleanup();
    }
    void prepareFolder() { QDir().mkpath(QFileInfo(dbPath()).absolutePath()); }
};

TEST_F(OpenFailureTest, FileThatIsNotADatabaseIsLeftAlone) {
    prepareFolder();
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("these are my notes, not a database\n").repeated(200));
    }
    const QByteArray before = digest(dbPath());
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("file is not a database")));
    exerciseEveryCall();
    close();
    EXPECT_EQ(digest(dbPath()), before);
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral("-wal")));
}

TEST_F(OpenFailureTest, TruncatedDatabaseIsLeftAlone) {
    open();
    {
        Column column;
        column.id = QUuid::createUuid();
        column.name = QStringLiteral("C");
        QList<Column> many;
        for (int i = 0; i < 400; ++i) {
            column.id = QUuid::createUuid();
            column.position = i;
            many << column;
        }
        ASSERT_TRUE(manager().saveBoardConfiguration(many));
    }
    close();
    {
        QFile f(dbPath());
        ASSERT_GT(f.size(), 16 * 1024);
        ASSERT_TRUE(f.resize(f.size() / 3));
    }
    const QByteArray before = digest(dbPath());
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("database disk image is malformed")));
    exerciseEveryCall();
    close();
    EXPECT_EQ(digest(dbPath()), before);
}

TEST_F(OpenFailureTest, ReadOnlyDatabaseIsLeftAlone) {
    open();
    close();
    // A write-format version SQLite does not know makes the file read-only to
    // it, whatever the process may do to the file itself.
    patchByte(dbPath(), 19, 1);
    patchByte(dbPath(), 18, 3);
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = digest(dbPath());
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("attempt to write a readonly database")));
    exerciseEveryCall();
    close();
    EXPECT_EQ(digest(dbPath()), before);
}

TEST_F(OpenFailureTest, FolderThatCannotBeCreatedFailsTheOpen) {
    prepareFolder();
    // A file where the database's folder should be.
    const QString blocked = m_env->dataHome() + QStringLiteral("/blocked");
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    m_manager = std::make_unique<PersistenceManager>(blocked + QStringLiteral("/sub/taskPositions.sqlite"));
    waitUntilOpened(*m_manager);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to create directory: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to open database at ")));
    // Nothing is run against a database that was never opened.
    EXPECT_FALSE(log.contains(QStringLiteral("Running migration: ")));
    ASSERT_TRUE(manager().openProblem().has_value());
    EXPECT_EQ(manager().openProblem()->reason, QStringLiteral("The folder it belongs in could not be made."));
    exerciseEveryCall();
}
