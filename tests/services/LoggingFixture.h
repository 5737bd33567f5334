#pragma once

#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// One record that reached the system log (a Qt message).
struct SystemRecord {
    QtMsgType type;
    QString category;
    QString message;
};

// Catches every Qt message of the process while alive; the file log's worker
// reports from its own thread, so the list is guarded.
class SystemLogCapture {
public:
    SystemLogCapture() {
        setCurrent(this);
        m_previous = qInstallMessageHandler(&SystemLogCapture::handle);
    }
    ~SystemLogCapture() {
        qInstallMessageHandler(m_previous);
        setCurrent(nullptr);
    }

    QList<SystemRecord> records(const QString& category = {}) const {
        QMutexLocker lock(&guard());
        QList<SystemRecord> out;
        for (const auto& r : m_records)
            if (category.isEmpty() || r.category == category) out.append(r);
        return out;
    }
    void clear() {
        QMutexLocker lock(&guard());
        m_records.clear();
    }

private:
    // One lock for the capture in place and its lines, never freed: the file
    // log's worker reports from its own thread, and a message it is handing
    // over must not reach a capture that is being destroyed.
    static QMutex& guard() {
        static QMutex* const mutex = new QMutex;
        return *mutex;
    }
    static void setCurrent(SystemLogCapture* capture) {
        QMutexLocker lock(&guard());
        instance() = capture;
    }
    static SystemLogCapture*& instance() {
        static SystemLogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QMutexLocker lock(&guard());
        if (SystemLogCapture* self = instance()) {
            self->m_records.append({type, QString::fromUtf8(context.category ? context.category : ""), message});
        }
    }

    QList<SystemRecord> m_records;
    QtMessageHandler m_previous = nullptr;
};

// Each test gets its own data and settings folders, a fresh LogManager (as at
// a new start) and a capture of the system log; afterwards everything points
// back at the binary's shared temporary folders.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileLogger::waitUntilIdle();
        m_env = std::make_unique<TestEnvironment>();
        LogManager::resetShared();
        QLoggingCategory::setFilterRules(QStringLiteral("net.maelbrook.apps.Brevant.*=true"));
        m_capture = std::make_unique<SystemLogCapture>();
    }
    void TearDown() override {
        FileLogger::waitUntilIdle();
        m_capture.reset();
        QLoggingCategory::setFilterRules({});
        TestEnvironment& global = TestEnvironment::global();
        AppPaths::overrideRoots(global.dataHome(), global.cacheHome(), global.configHome());
        UserDefaults::resetStandard(AppPaths::preferencesFile());
        LogManager::resetShared();
        m_env.reset();
    }

    QString logPath() const { return *FileLogger::fileURL(); }
    QString previousPath() const { return *FileLogger::previousFileURL(); }
    QString logsFolder() const { return m_env->dataHome() + QStringLiteral("/net.maelbrook.apps.Brevant/logs"); }

    QByteArray fileBytes(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The log file's lines once everything handed over has been written.
    QStringList fileLines() {
        FileLogger::waitUntilIdle();
        QString text = QString::fromUtf8(fileBytes(logPath()));
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<SystemLogCapture> m_capture;
};
