#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Temporary data, cache and config folders for one test binary (or one test),
// so nothing touches the user's own settings or data.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir->path(); }
    QString dataHome() const;
    QString cacheHome() const;
    QString configHome() const;

    // The environment installed by the test main for the whole binary.
    static TestEnvironment& global();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);
