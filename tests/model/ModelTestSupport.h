#pragma once

#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"
#include "support/FakeClock.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Tests name only the fields a case cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// A fixed "now" (a Wednesday, 10:00 in the zone the tests pin) and a clean
// set of preferences for every model test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static QDateTime now();
    static QDateTime local(int year, int month, int day, int hour, int minute, int second = 0);
    void setNow(const QDateTime& when);

    std::unique_ptr<FakeClock> m_clock;

private:
    std::optional<QByteArray> m_runZone;
};

// Task builders with sensible defaults; only what a test cares about is named.
struct TaskSpec {
    QString id = QStringLiteral("task-1");
    QString name = QStringLiteral("Task");
    QDateTime creationDate;
    OptionalDate dueDate;
    OptionalDate deferDate;
    OptionalDate completionDate;
    OptionalDate modificationDate;
    bool isComplete = false;
    bool isBlocked = false;
    OptionalText blockReason;
    ProjectPtr project;
    TagPtr tag;
    QStringList hashtags;
};

std::shared_ptr<BaseWorkItem> makeBase(const TaskSpec& spec);
std::shared_ptr<PlainTextWorkItem> makePlainText(const TaskSpec& spec);
std::shared_ptr<OmniFocusTask> makeOmniFocus(const TaskSpec& spec);
std::shared_ptr<ReminderWorkItem> makeReminder(const TaskSpec& spec, qint64 priority = 0,
                                               const QString& listName = QStringLiteral("Inbox"));
// One task of each of the four models, built from the same spec.
QList<WorkItemPtr> makeEveryKind(const TaskSpec& spec);
