#pragma once

#include "core/board/BoardState.h"
#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"
#include "core/persistence/PersistenceOperation.h"
#include "support/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "support/MessageCapture.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

// Every log line written while it lives (from any thread).
using BoardLogCapture = MessageCapture;

// Records every post of some notification names.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const QStringList& names);
    ~NotificationRecorder();
    QList<Notification> posts;
    QStringList names() const;
    int count(const QString& name) const;

private:
    QList<NotificationCenter::Token> m_tokens;
};

// A fresh board database, preferences and fake clock for every test.
class BoardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbPath() const;
    // Closes the shared database, deletes its files and opens a new empty one.
    void resetDatabase();
    // A board whose re-gapped cells are captured in `batches`.
    std::unique_ptr<BoardState> makeBoard(const QList<WorkItemPtr>& tasks = {});

    static std::shared_ptr<PlainTextWorkItem> plainTask(const QString& id, const QString& name = {},
                                                        const OptionalText& note = std::nullopt);
    static std::shared_ptr<BaseWorkItem> baseTask(const QString& id, const QString& name = {});
    static std::shared_ptr<OmniFocusTask> omniTask(const QString& id, const QString& name = {});
    static std::shared_ptr<ReminderWorkItem> reminderTask(const QString& id, const QString& name = {});

    // Adds a lane (stable id: the name in lower case) and answers its id.
    static QUuid addLane(BoardState& board, const QString& name);
    // The ids of a cell in order.
    static QStringList cell(BoardState& board, const QUuid& columnId, const QUuid& laneId);
    // "id@position" of every entry of a batch.
    static QStringList batchText(const PersistenceOperation& operation);

    std::unique_ptr<BoardLogCapture> m_log;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeClock> m_clock;
    QList<PersistenceOperation> batches;
};
