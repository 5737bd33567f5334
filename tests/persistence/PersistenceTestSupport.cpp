/*
 * Gives the storage tests a hash of a file's bytes, a plain SQLite connection that goes around the
 * manager, and a fixture with its own folders and log capture. SetUp() opens no database, so
 * open() has to come before manager() is used.
 */
#include "PersistenceTestSupport.h"

#include "core/services/LogManager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <iostream>

QByteArray fileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

RawDb::RawDb(const QString& path) {
    sqlite3_open(QFile::encodeName(path).constData(), &m_db);
    // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
}

RawDb::~RawDb() { sqlite3_close_v2(m_db); }

bool RawDb::exec(const QString& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // Copied before SQLite's buffer is freed; a call that succeeds clears the previous error.
    m_error = message ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

QStringList RawDb::rows(const QString& sql) {
    QStringList out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return out;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        QStringList fields;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            if (sqlite3_column_type(s, i) == SQLITE_NULL)
                fields << QStringLiteral("<null>");
            else
                fields << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
        }
        out << fields.join(QLatin1Char('|'));
    }
    sqlite3_finalize(s);
    return out;
}

QStringList RawDb::column(const QString& sql) {
    QStringList out;
    for (const QString& row : rows(sql)) out << row.section(QLatin1Char('|'), 0, 0);
    return out;
}

qint64 RawDb::integer(const QString& sql) {
    const QStringList values = column(sql);
    // -1 stands for no row, which includes a query that failed to prepare.
    return values.isEmpty() ? -1 : values.first().toLongLong();
}

void PersistenceTest::SetUp() {
    m_quiet = std::make_unique<LogCapture>();
    m_env = std::make_unique<TestEnvironment>();
    // Several checks read debug lines; the file log is not needed here.
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);
    LogManager::shared().setFileLoggingEnabled(false);
}

void PersistenceTest::TearDown() {
    // The manager goes first, as its database lies in the environment's folders. The capture goes
    // last, so it still has the lines to print.
    m_manager.reset();
    m_env.reset();
    if (HasFailure() && qEnvironmentVariableIsSet("BREVANT_TEST_LOG"))
        for (const QString& line : m_quiet->lines()) std::cerr << line.toStdString() << "\n";
    m_quiet.reset();
}

QString PersistenceTest::dbPath() const { return m_env->dataHome() + QStringLiteral("/Brevant/taskPositions.sqlite"); }

PersistenceManager& PersistenceTest::open() {
    // Without this, the new manager would be built while the old one was still alive on the same
    // file.
    m_manager.reset();
    m_manager = std::make_unique<PersistenceManager>(dbPath());
    waitUntilOpened(*m_manager);
    return *m_manager;
}

void PersistenceTest::waitUntilOpened(PersistenceManager& manager) {
    // A timeout fails the test but leaves only this function; the caller goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.isOpening(); }, 30000)) << "the database never opened";
}

void PersistenceTest::close() { m_manager.reset(); }
