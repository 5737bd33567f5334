#pragma once

#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// What reached the system log (Qt messages) while a test ran.
using SystemRecord = CapturedMessage;
using SystemLogCapture = MessageCapture;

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
