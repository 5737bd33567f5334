/*
 * Checks that a TaskTransferable survives its encodings: a JSON object, the bare bytes of its id,
 * and QMimeData holding both JSON and plain text. Each test writes a payload or hand-made bytes
 * and reads them back. Strict JSON decoding reports failure as an empty optional, while reading
 * bare id bytes always yields a payload.
 */
#include "core/model/TaskTransferable.h"
#include "core/model/UuidText.h"

#include <QJsonDocument>
#include <QMimeData>

#include <gtest/gtest.h>

TEST(TaskTransferable, JsonWithoutSourcesHoldsOnlyTheId) {
    const TaskTransferable payload(QStringLiteral("plaintext-1"));
    const QJsonObject json = payload.toJson();
    // Absent source ids are left out of the object, not written as null.
    EXPECT_EQ(json.keys(), QStringList{"id"});
    EXPECT_EQ(TaskTransferable::fromJson(json), payload);
    EXPECT_EQ(payload.encoded(), QByteArray("{\"id\":\"plaintext-1\"}"));
}

TEST(TaskTransferable, SourceIdsTravelAsUpperCaseUuids) {
    const QUuid column = QUuid::createUuid();
    const QUuid lane = QUuid::createUuid();
    const TaskTransferable payload(QStringLiteral("abc"), column, lane);
    const QJsonObject json = payload.toJson();
    EXPECT_EQ(json["sourceColumnId"].toString(), uuidText(column));
    // QUuid writes lower-case hex by itself, so this catches text that did not go through
    // uuidText.
    EXPECT_EQ(json["sourceColumnId"].toString(), json["sourceColumnId"].toString().toUpper());
    EXPECT_EQ(json["sourceSwimLaneId"].toString(), uuidText(lane));
    const auto decoded = TaskTransferable::decode(payload.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id(), "abc");
    EXPECT_EQ(decoded->sourceColumnId(), column);
    EXPECT_EQ(decoded->sourceSwimLaneId(), lane);
}

// The id is required and must be a string, and a source id that is present must parse as a UUID.
// Null counts as absent, and unknown keys are ignored.
TEST(TaskTransferable, DecodingRejectsBadValues) {
    EXPECT_FALSE(TaskTransferable::decode("{\"id\":\"a\",\"sourceColumnId\":\"not-a-uuid\"}"));
    EXPECT_FALSE(TaskTransferable::decode("{\"id\":5}"));
    EXPECT_FALSE(TaskTransferable::decode("{\"sourceColumnId\":null}"));
    EXPECT_FALSE(TaskTransferable::decode("not json"));
    const auto nulls = TaskTransferable::decode("{\"id\":\"a\",\"sourceColumnId\":null,\"other\":[1]}");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->sourceColumnId(), std::nullopt);
}

TEST(TaskTransferable, BareIdBytes) {
    const TaskTransferable payload(QStringLiteral("reminder_Ünïcødé-✓"));
    EXPECT_EQ(payload.idData(), QStringLiteral("reminder_Ünïcødé-✓").toUtf8());
    const TaskTransferable back = TaskTransferable::fromIdData(payload.idData());
    EXPECT_EQ(back, payload);
    EXPECT_EQ(back.sourceColumnId(), std::nullopt);

    // The literal is split because a hex escape takes every hex digit that follows, so "\xfecd"
    // would be read as one number. Bytes FF and FE never occur in UTF-8 and turn into U+FFFD,
    // while the text around them is kept.
    const TaskTransferable repaired = TaskTransferable::fromIdData(QByteArray("ab\xff\xfe" "cd"));
    EXPECT_TRUE(repaired.id().startsWith("ab"));
    EXPECT_TRUE(repaired.id().endsWith("cd"));
    EXPECT_TRUE(repaired.id().contains(QChar(0xFFFD)));
}

TEST(TaskTransferable, MimeDataCarriesJsonAndPlainText) {
    const QUuid column = QUuid::createUuid();
    const TaskTransferable payload(QStringLiteral("task-7"), column, std::nullopt);
    QMimeData mime;
    payload.writeTo(mime);
    EXPECT_EQ(TaskTransferable::mimeType(), "net.maelbrook.apps.Brevant.taskTransferable");
    EXPECT_EQ(mime.data(TaskTransferable::mimeType()), payload.encoded());
    EXPECT_EQ(mime.text(), "task-7");
    EXPECT_EQ(TaskTransferable::readFrom(mime), payload);

    // Without the custom format, the plain text is taken as the id.
    QMimeData textOnly;
    textOnly.setText(QStringLiteral("plaintext-9"));
    EXPECT_EQ(TaskTransferable::readFrom(textOnly), TaskTransferable(QStringLiteral("plaintext-9")));

    // Bytes under the custom format that are not JSON are read as a bare id.
    QMimeData bareId;
    bareId.setData(TaskTransferable::mimeType(), QByteArray("omni-id"));
    EXPECT_EQ(TaskTransferable::readFrom(bareId), TaskTransferable(QStringLiteral("omni-id")));

    // A JSON object that fails to decode is rejected as a whole; its raw text must not become an
    // id.
    QMimeData badJson;
    badJson.setData(TaskTransferable::mimeType(), QByteArray("{\"id\":\"x\",\"sourceColumnId\":\"bad\"}"));
    EXPECT_EQ(TaskTransferable::readFrom(badJson), std::nullopt);

    EXPECT_EQ(TaskTransferable::readFrom(QMimeData()), std::nullopt);
}
