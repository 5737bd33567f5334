/*
 * Turns a task's place into JSON and back, describes it for debugging and compares two places. The
 * date travels as a number of seconds from the reference date, so reading it takes two checks:
 * first that the number is there, then that it makes a date. fromJson() gives no partly filled
 * record when either fails.
 */
#include "core/persistence/PersistentTaskPosition.h"

#include "core/persistence/RecordJson.h"
#include "core/persistence/ReferenceDate.h"
#include "core/model/UuidText.h"

QString PersistentTaskPosition::debugDescription() const {
    // One arg() call with all three texts fills the markers in a single pass, so an id that itself
    // contains "%2" is left as it is.
    return QStringLiteral("Task(%1, Column: %2, Position: %3)").arg(id, uuidText(columnId), QString::number(position));
}

QJsonObject PersistentTaskPosition::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("columnId"), uuidText(columnId));
    o.insert(QStringLiteral("position"), position);
    o.insert(QStringLiteral("lastUpdated"), ReferenceDate::secondsSinceReference(lastUpdated));
    // Each optional is written on its own: a place may carry a stable lane id without a lane UUID,
    // and fromJson() doesn't check one against the other.
    if (stableColumnId) o.insert(QStringLiteral("stableColumnId"), *stableColumnId);
    if (swimLaneId) o.insert(QStringLiteral("swimLaneId"), uuidText(*swimLaneId));
    if (stableSwimLaneId) o.insert(QStringLiteral("stableSwimLaneId"), *stableSwimLaneId);
    o.insert(QStringLiteral("isBlocked"), isBlocked);
    if (blockReason) o.insert(QStringLiteral("blockReason"), *blockReason);
    return o;
}

std::optional<PersistentTaskPosition> PersistentTaskPosition::fromJson(const QJsonObject& o) {
    const auto id = RecordJson::requiredString(o, QStringLiteral("id"));
    const auto columnId = RecordJson::requiredUuid(o, QStringLiteral("columnId"));
    const auto position = RecordJson::requiredInteger(o, QStringLiteral("position"));
    const auto lastUpdated = RecordJson::requiredNumber(o, QStringLiteral("lastUpdated"));
    const auto isBlocked = RecordJson::requiredBool(o, QStringLiteral("isBlocked"));
    const auto stableColumnId = RecordJson::optionalString(o, QStringLiteral("stableColumnId"));
    const auto swimLaneId = RecordJson::optionalUuid(o, QStringLiteral("swimLaneId"));
    const auto stableSwimLaneId = RecordJson::optionalString(o, QStringLiteral("stableSwimLaneId"));
    const auto blockReason = RecordJson::optionalString(o, QStringLiteral("blockReason"));
    if (!id || !columnId || !position || !lastUpdated || !isBlocked || !stableColumnId.ok || !swimLaneId.ok ||
        !stableSwimLaneId.ok || !blockReason.ok)
        return std::nullopt;
    // A number of the right kind may still give no date; the record is then refused, so the
    // struct's default of the current time never stands in for a stored date.
    const auto lastUpdatedDate = ReferenceDate::checkedDateFromReferenceSeconds(*lastUpdated);
    if (!lastUpdatedDate) return std::nullopt;
    PersistentTaskPosition p;
    p.id = *id;
    p.columnId = *columnId;
    p.position = *position;
    p.lastUpdated = *lastUpdatedDate;
    p.stableColumnId = stableColumnId.value;
    p.swimLaneId = swimLaneId.value;
    p.stableSwimLaneId = stableSwimLaneId.value;
    p.isBlocked = *isBlocked;
    p.blockReason = blockReason.value;
    return p;
}

bool operator==(const PersistentTaskPosition& a, const PersistentTaskPosition& b) {
    // The update time counts too: the same card in the same cell and position, stored at two
    // different moments, compares unequal. A field added to the struct must be added here by hand,
    // or differences in it go unnoticed.
    return a.id == b.id && a.columnId == b.columnId && a.position == b.position && a.lastUpdated == b.lastUpdated &&
           a.stableColumnId == b.stableColumnId && a.swimLaneId == b.swimLaneId &&
           a.stableSwimLaneId == b.stableSwimLaneId && a.isBlocked == b.isBlocked && a.blockReason == b.blockReason;
}
