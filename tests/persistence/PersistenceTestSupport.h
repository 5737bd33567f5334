#pragma once

#include "core/persistence/PersistenceManager.h"
#include "support/MessageCapture.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <ostream>

// Collects every log line written while it lives (from any thread).
using LogCapture = MessageCapture;

// A second, plain connection to a database file, for building older schemas
// and checking what the app wrote.
class RawDb {
public:
    explicit RawDb(const QString& path);
    ~RawDb();
    bool exec(const QString& sql);
    // First column of every row, as text (NULL as "<null>").
    QStringList column(const QString& sql);
    // Every row, its fields joined with "|".
    QStringList rows(const QString& sql);
    qint64 integer(const QString& sql);
    QString lastError() const { return m_error; }

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

// The file's bytes in one hash (empty when it cannot be read).
QByteArray fileDigest(const QString& path);

// Per-test folders and preferences, and a database file inside them.
class PersistenceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbPath() const;
    // A manager on dbPath(); the previous one (if any) is closed first.
    PersistenceManager& open();
    // Turns the event loop until the manager has opened (and migrated) its
    // database on its own thread, as the app's window does meanwhile.
    static void waitUntilOpened(PersistenceManager& manager);
    void close();
    PersistenceManager& manager() { return *m_manager; }

    std::unique_ptr<LogCapture> m_quiet;  // keeps the log out of the test output
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PersistenceManager> m_manager;
};
