#pragma once

#include "core/model/StoredWorkItem.h"

// A task that lives in OmniFocus; its id is OmniFocus's own, without prefix.
// Changes go back to OmniFocus through the bridge's scripts, never through
// this model. Made only by the bridge, which fills the repeat fields.
class OmniFocusTask : public StoredWorkItem {
    Q_OBJECT
public:
    OmniFocusTask(const QString& id, const QString& name, const OptionalText& note, const OptionalDate& dueDate,
                  const OptionalDate& completionDate, const QDateTime& creationDate,
                  const QDateTime& modificationDate, bool isFlagged, const ProjectPtr& project, const TagPtr& tag,
                  bool isComplete, bool isBlocked, const OptionalText& blockReason, const OptionalDate& deferDate,
                  std::optional<EisenhowerPriority> eisenhowerPriority);

    // The only writer of the repeat fields; called by the bridge right after construction.
    using StoredWorkItem::setRecurrenceInfo;

    // "omnifocus:///task/" followed by the id as it stands (no escaping).
    QString omniFocusLink() const;

    // Counts from the later of the creation and defer dates.
    double age() const override;
    // omniFocusLink() as a URL; absent when it does not parse.
    std::optional<QUrl> appSpecificLink() const override;
    QString debugDescription() const override;
};
