/*
 * Builds work items of four kinds and places them as rows in a QStandardItemModel, with the roles
 * a card is drawn from. A test installs its fake clock first, makes an item, changes what it needs
 * through the returned pointer or withProjectAndTag, and passes it to appendCard. Dates are worked
 * out when a helper is called, so moving the clock afterwards makes the items already built older.
 */
#pragma once

#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/Project.h"
#include "core/model/ReminderWorkItem.h"
#include "core/model/Tag.h"
#include "platform/Clock.h"
#include "ui/card/CardRoles.h"

#include <QStandardItemModel>

#include <memory>

// Tasks for card tests, created relative to the shared clock's "now" (the
// fake clock of the test), so ages and due dates are fixed.
namespace cardtest {

inline QDateTime now() { return Clock::shared().now(); }
// Whole seconds are added and a fraction is cut toward zero: hoursAgo(1.5) becomes addSecs(-5400).
// A negative argument gives a time ahead of now.
inline QDateTime hoursAgo(double hours) { return now().addSecs(qint64(-hours * 3600)); }
inline QDateTime daysAgo(double days) { return now().addSecs(qint64(-days * 86400)); }

inline std::shared_ptr<BaseWorkItem> base(const QString& id, const QString& name,
                                          const OptionalText& note = std::nullopt) {
    return std::make_shared<BaseWorkItem>(id, name, note, std::nullopt, std::nullopt, hoursAgo(2), std::nullopt, false,
                                          nullptr, nullptr, false, false, std::nullopt, std::nullopt, std::nullopt,
                                          QStringList{}, std::nullopt);
}

inline std::shared_ptr<PlainTextWorkItem> plain(const QString& id, const QString& name,
                                                const OptionalText& note = std::nullopt) {
    return std::make_shared<PlainTextWorkItem>(id, name, note, std::nullopt, std::nullopt, hoursAgo(2), std::nullopt,
                                               false, nullptr, nullptr, false, false, std::nullopt, std::nullopt,
                                               std::nullopt, QStringList{}, std::nullopt);
}

inline std::shared_ptr<OmniFocusTask> omni(const QString& id, const QString& name,
                                           const OptionalText& note = std::nullopt) {
    // Unlike the other three builders, this one also fills the seventh argument, with the same
    // moment as the sixth.
    return std::make_shared<OmniFocusTask>(id, name, note, std::nullopt, std::nullopt, hoursAgo(2), hoursAgo(2), false,
                                           nullptr, nullptr, false, false, std::nullopt, std::nullopt, std::nullopt);
}

inline std::shared_ptr<ReminderWorkItem> reminder(const QString& id, const QString& name) {
    return std::make_shared<ReminderWorkItem>(id, name, std::nullopt, std::nullopt, std::nullopt, hoursAgo(2),
                                              std::nullopt, false, nullptr, nullptr, false, false, std::nullopt,
                                              std::nullopt, std::nullopt, 0, QStringLiteral("Reminders"),
                                              std::nullopt);
}

// Both ids have fixed defaults, so two tasks given different project names without ids get
// projects of equal id. Pass ids where a test must tell them apart.
inline void withProjectAndTag(WorkItem& task, const QString& project, const QString& tag,
                              const QString& projectId = QStringLiteral("proj-1"),
                              const QString& tagId = QStringLiteral("tag-1")) {
    task.setProject(std::make_shared<Project>(projectId, project, std::nullopt));
    task.setTag(std::make_shared<Tag>(tagId, tag));
}

// A one-column model of card rows.
inline void appendCard(QStandardItemModel& model, const WorkItemPtr& task, bool selected = false) {
    // The roles are set before appendRow, so whoever hears of the new row finds it complete. The
    // model takes ownership of the item.
    auto* item = new QStandardItem(task->name());
    item->setData(QVariant::fromValue(task), CardRoles::task);
    item->setData(selected, CardRoles::selected);
    item->setData(QStringLiteral("Queue"), CardRoles::columnType);
    item->setData(QStringLiteral("To Do"), CardRoles::columnName);
    model.appendRow(item);
}

}  // namespace cardtest
