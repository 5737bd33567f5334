#pragma once

#include "core/omnifocus/AppleScriptError.h"
#include "support/DebugMessageCapture.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

// Collects the log lines written while it lives, debug lines included.
using LogCapture = DebugMessageCapture;

// Spins the event loop until the future is done (continuations and
// scheduled retries need it), failing the test after `timeoutMs`.
bool waitFor(const QFuture<void>& future, int timeoutMs = 20000);
template <typename T>
bool waitFor(const QFuture<T>& future, int timeoutMs = 20000) {
    return waitFor(QFuture<void>(future), timeoutMs);
}

// The AppleScriptError a failed future ended with, if any.
template <typename T>
std::optional<AppleScriptError> failureOf(QFuture<T> future) {
    try {
        future.waitForFinished();
    } catch (const AppleScriptError& error) {
        return error;
    } catch (...) {
        ADD_FAILURE() << "the future failed with an unexpected exception";
    }
    return std::nullopt;
}

// The control folder of tests/fixtures/omnifocus/fake-runner.sh, installed as
// the configured script runner for the lifetime of the object.
class FakeRunner {
public:
    FakeRunner();
    ~FakeRunner();

    // What call `call` (from 1), or every call when 0, answers.
    void setStdout(const QByteArray& bytes, int call = 0);
    void setStderr(const QByteArray& bytes, int call = 0);
    void setExit(int status, int call = 0);
    void setMode(const QString& mode, int call = 0);

    int callCount() const;
    // Process id of hanging call `call`, once it hangs; 0 before.
    qint64 pidOf(int call) const;
    QStringList argv(int call) const;
    QByteArray stdinOf(int call) const;
    QString dir() const { return m_dir.path(); }

private:
    void write(const QString& name, int call, const QByteArray& bytes);
    QTemporaryDir m_dir;
};

// Switches the OmniFocus source on (or off) until destroyed.
class OmniFocusEnabled {
public:
    explicit OmniFocusEnabled(bool enabled = true);
    ~OmniFocusEnabled();
};

// Installs `path` as the preference "omniFocusScriptRunnerPath" until destroyed.
class RunnerPathOverride {
public:
    explicit RunnerPathOverride(const QString& path);
    ~RunnerPathOverride();
};

QString fakeRunnerPath();        // the bash runner
QString fakeOsascriptPath();     // the node runner with the fake object model
QString nodeExecutable();        // empty when node is not installed
QString sourceDir();
