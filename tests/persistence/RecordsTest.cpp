/*
 * Checks how the stored records pass to and from JSON: a task position's round trip, the strict
 * decoding of columns and swim lanes, and the keys an application configuration needs. Each test
 * builds a record or a JSON text, decodes it, and reads an empty result as a refusal. A decoded
 * column or lane is also turned into its model type, to check the values a caller would get. The
 * tests share only the small parsing helper below and open no database.
 */
#include "PersistenceTestSupport.h"

#include "core/persistence/AppConfiguration.h"
#include "core/persistence/PersistentKanbanColumn.h"
#include "core/persistence/PersistentSwimLane.h"
#include "core/persistence/PersistentTaskPosition.h"
#include "core/persistence/ReferenceDate.h"

#include <QJsonDocument>

#include <cmath>

namespace {
// Text that does not parse gives an empty object here, not an error, so a typing slip in a literal
// would let a case that expects a refusal pass for the wrong reason.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
}  // namespace

TEST(Records, TaskPositionJsonEqualityAndDebugText) {
    PersistentTaskPosition p;
    p.id = QStringLiteral("a");
    p.columnId = QUuid(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    p.position = 2048;
    p.lastUpdated = ReferenceDate::dateFromReferenceSeconds(1000.5);
    // The column id stands without the braces that QUuid::toString() adds by default.
    EXPECT_EQ(p.debugDescription(), QStringLiteral("Task(a, Column: 00000000-0000-0000-0000-000000000000, Position: 2048)"));
    const QJsonObject json = p.toJson();
    // QJsonObject::keys() comes back sorted, so this list must stay alphabetical. The unset lane
    // and block reason leave no key at all, not a null one.
    EXPECT_EQ(json.keys(), (QStringList{"columnId", "id", "isBlocked", "lastUpdated", "position"}));
    // 1000.5 is exact in binary and falls on a whole millisecond, which is the finest step a
    // QDateTime holds, so comparing for equality is sound.
    EXPECT_EQ(json.value("lastUpdated").toDouble(), 1000.5);
    EXPECT_EQ(PersistentTaskPosition::fromJson(json), p);

    PersistentTaskPosition later = p;
    later.lastUpdated = later.lastUpdated.addSecs(1);
    EXPECT_NE(later, p);
    // 1 << 40 is 1099511627776, too big for 32 bits but well below 2^53, so it shows up a
    // narrowing to int and is still exact as a JSON double.
    p.position = qint64(1) << 40;
    p.swimLaneId = QUuid::createUuid();
    p.blockReason = QStringLiteral("waiting");
    EXPECT_EQ(PersistentTaskPosition::fromJson(p.toJson()), p);
    // The only fault here is the absent isBlocked, which toJson() writes even when it is false;
    // decoding does not fall back to a default.
    EXPECT_FALSE(PersistentTaskPosition::fromJson(object(R"({"id":"a","columnId":"00000000-0000-0000-0000-000000000000","position":1,"lastUpdated":0})")));
    // A date beyond what the clock can hold fails the record.
    for (const char* seconds : {"1e300", "-1e300", "1e17"})
        EXPECT_FALSE(PersistentTaskPosition::fromJson(object(
            (QByteArray(R"({"id":"a","columnId":"00000000-0000-0000-0000-000000000000","position":1,"isBlocked":false,"lastUpdated":)") +
             seconds + "}")
                .constData())))
            << seconds;
    EXPECT_FALSE(ReferenceDate::dateFromReferenceSeconds(1e300).isValid());
    // Each ordered comparison with NaN is false, so a range check that only asks whether the value
    // is too small or too large would let it through.
    EXPECT_FALSE(ReferenceDate::dateFromReferenceSeconds(std::nan("")).isValid());
}

TEST(Records, LegacyColumnDecodingIsStrict) {
    struct Case {
        const char* json;
        bool decodes;
        // Read only when the record decodes; the refused cases fill it with {}.
        WIPLimitType imported;
    } cases[] = {
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":0,"stableId":"s"})", true, WIPLimitType::swimlane},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":0,"stableId":"s","wipLimitType":null})", true, WIPLimitType::swimlane},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":0,"stableId":"s","wipLimitType":"Column"})", true, WIPLimitType::column},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"queue","position":0,"stableId":"s"})", false, {}},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":0})", false, {}},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":0,"stableId":"s","wipLimit":"5"})", false, {}},
        {R"({"id":"nope","name":"A","type":"Queue","position":0,"stableId":"s"})", false, {}},
        // Numbers beyond 64 bits cannot be positions or limits.
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":1e300,"stableId":"s"})", false, {}},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":-1e300,"stableId":"s"})", false, {}},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":9223372036854775808,"stableId":"s"})", false, {}},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":0,"stableId":"s","wipLimit":1e19})", false, {}},
        {R"({"id":"00000000-0000-0000-0000-000000000001","name":"A","type":"Queue","position":-9223372036854775808,"stableId":"s"})", true, WIPLimitType::swimlane},
    };
    // The cases sit close to the edge of what is accepted: "Queue" decodes and "queue" does not,
    // an absent or null wipLimitType both give swimlane, and -9223372036854775808 is the lowest
    // 64-bit value while 9223372036854775808 is one above the highest.
    for (const Case& c : cases) {
        const auto record = PersistentKanbanColumn::fromJson(object(c.json));
        EXPECT_EQ(record.has_value(), c.decodes) << c.json;
        if (record) {
            EXPECT_EQ(record->toColumn().wipLimitType, c.imported) << c.json;
            EXPECT_EQ(record->toColumn().stableId, QString("s"));
        }
    }
}

TEST(Records, LegacyLaneDecodingIsStrict) {
    const char* ok = R"({"id":"00000000-0000-0000-0000-000000000001","name":"L","position":1,"isExpanded":true,"stableId":"s","height":300})";
    const auto lane = PersistentSwimLane::fromJson(object(ok));
    ASSERT_TRUE(lane);
    EXPECT_FALSE(lane->icon.has_value());
    EXPECT_FALSE(lane->colorHex.has_value());
    EXPECT_EQ(lane->toSwimLane().height, 300.0);
    for (const char* missing : {"height", "isExpanded", "stableId"}) {
        // A new copy for each pass, so exactly one key is absent and the refusal can be put down
        // to that key.
        QJsonObject o = object(ok);
        o.remove(QString::fromUtf8(missing));
        EXPECT_FALSE(PersistentSwimLane::fromJson(o)) << missing;
    }
}

TEST(Records, AppConfigurationJson) {
    AppConfiguration c;
    // With no last board set, its key is left out, as an unset optional is in the task position.
    EXPECT_EQ(c.toJson().keys(), (QStringList{"autoSyncEnabled", "zoomLevel"}));
    EXPECT_TRUE(AppConfiguration::fromJsonBytes(R"({"autoSyncEnabled":false,"zoomLevel":2})").has_value());
    EXPECT_FALSE(AppConfiguration::fromJsonBytes(R"({"autoSyncEnabled":false})").has_value());
    EXPECT_FALSE(AppConfiguration::fromJsonBytes(R"({"zoomLevel":1})").has_value());
    EXPECT_FALSE(AppConfiguration::fromJsonBytes("garbage").has_value());
    c.lastBoardId = QUuid::createUuid();
    EXPECT_EQ(AppConfiguration::fromJsonBytes(c.toJsonBytes())->lastBoardId, c.lastBoardId);
}
