/*
 * Lets the OmniFocus tests steer a fake script runner and wait for its results. Test and runner
 * process talk through files in a temporary folder, whose path travels in the environment variable
 * FAKE_RUNNER_DIR: answers are written before a run, and counts, arguments and input are read back
 * after it. The scoped objects set a preference on construction and remove it on destruction. They
 * do not bring back an earlier value, so when two of them share a key, the first to end clears it
 * for both.
 */
#include "OmniFocusTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/services/LogManager.h"
#include "core/services/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

// A timeout adds a non-fatal failure and returns false, so a caller has to ASSERT on the result
// before it reads a future that might block.
bool waitFor(const QFuture<void>& future, int timeoutMs) {
    const bool done = QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
    if (!done) ADD_FAILURE() << "the future did not finish within " << timeoutMs << " ms";
    // Let continuations queued to the event loop settle.
    QCoreApplication::processEvents();
    return done;
}

FakeRunner::FakeRunner() {
    qputenv("FAKE_RUNNER_DIR", m_dir.path().toUtf8());
    UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(), fakeRunnerPath());
}

FakeRunner::~FakeRunner() {
    qunsetenv("FAKE_RUNNER_DIR");
    UserDefaults::standard().removeObject(Preferences::omniFocusScriptRunnerPath.name());
}

// Call 0 writes the plain name and other calls add a suffix: setExit(1, 2) writes "1" to exit.2.
// Truncating makes a later setting replace an earlier one.
void FakeRunner::write(const QString& name, int call, const QByteArray& bytes) {
    QFile file(m_dir.filePath(call == 0 ? name : QStringLiteral("%1.%2").arg(name).arg(call)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void FakeRunner::setStdout(const QByteArray& bytes, int call) { write(QStringLiteral("stdout"), call, bytes); }
void FakeRunner::setStderr(const QByteArray& bytes, int call) { write(QStringLiteral("stderr"), call, bytes); }
void FakeRunner::setExit(int status, int call) { write(QStringLiteral("exit"), call, QByteArray::number(status)); }
void FakeRunner::setMode(const QString& mode, int call) { write(QStringLiteral("mode"), call, mode.toUtf8()); }

int FakeRunner::callCount() const {
    QFile file(m_dir.filePath(QStringLiteral("count")));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readAll().trimmed().toInt();
}

qint64 FakeRunner::pidOf(int call) const {
    QFile file(m_dir.filePath(QStringLiteral("pid.%1").arg(call)));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readAll().trimmed().toLongLong();
}

QStringList FakeRunner::argv(int call) const {
    QFile file(m_dir.filePath(QStringLiteral("argv.%1").arg(call)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    QStringList out;
    // Each argument ends with a NUL, so the bytes of a, NUL, b, NUL split into a, b and an empty
    // rest. Empty arguments in between are kept.
    for (const QByteArray& part : bytes.split('\0')) out.append(QString::fromUtf8(part));
    if (!out.isEmpty()) out.removeLast();  // after the last NUL
    return out;
}

QByteArray FakeRunner::stdinOf(int call) const {
    QFile file(m_dir.filePath(QStringLiteral("stdin.%1").arg(call)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

OmniFocusEnabled::OmniFocusEnabled(bool enabled) {
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), enabled);
}

OmniFocusEnabled::~OmniFocusEnabled() { UserDefaults::standard().removeObject(QStringLiteral("isOmniFocusEnabled")); }

RunnerPathOverride::RunnerPathOverride(const QString& path) {
    UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(), path);
}

RunnerPathOverride::~RunnerPathOverride() {
    UserDefaults::standard().removeObject(Preferences::omniFocusScriptRunnerPath.name());
}

QString fakeRunnerPath() { return fixturePath(QStringLiteral("omnifocus/fake-runner.sh")); }
QString fakeOsascriptPath() { return fixturePath(QStringLiteral("omnifocus/fake-osascript.js")); }
QString nodeExecutable() { return QStandardPaths::findExecutable(QStringLiteral("node")); }
QString sourceDir() { return QStringLiteral(BREVANT_SOURCE_DIR); }
