/*
 * Pins down the text and JSON forms of the small model values: enum raw values, UUIDs, columns,
 * swim lanes and hex colours. The tests are independent of one another and often table driven,
 * each table row holding an input and the result it must give. Reading is tested as strict, with
 * an empty optional for refused input, except for colours, where text of an unknown length falls
 * back to opaque black. Columns and lanes are also sent through JSON text and compared with the
 * original by ==, so those round trips rest on the equality tests beside them.
 */
#include "core/model/ColorHex.h"
#include "core/model/Column.h"
#include "core/model/EisenhowerPriority.h"
#include "core/model/RepeatFrequency.h"
#include "core/model/SwimLane.h"
#include "core/model/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that is not a JSON object comes back as an empty object, so a typo in a test's JSON shows
// up as missing keys.
QJsonObject parseObject(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

QStringList sortedKeys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

}  // namespace

TEST(EnumText, RawValuesAreExactAndCaseSensitive) {
    // The raw value is the stored text and has its own spelling per enum: Queue, MONTHLY, doNow.
    // The case name is a separate text, so ColumnType::active is "active" here while its raw value
    // is "Active".
    EXPECT_EQ(rawValue(ColumnType::queue), "Queue");
    EXPECT_EQ(rawValue(ColumnType::completed), "Completed");
    EXPECT_EQ(rawValue(WIPLimitType::swimlane), "Swimlane");
    EXPECT_EQ(rawValue(RepeatFrequency::monthly), "MONTHLY");
    EXPECT_EQ(caseName(ColumnType::active), "active");

    // Lookup is by exact match: a different case or a trailing space gives no value.
    EXPECT_EQ(fromRawValue<EisenhowerPriority>("doNow"), EisenhowerPriority::doNow);
    EXPECT_EQ(fromRawValue<EisenhowerPriority>("DoNow"), std::nullopt);
    EXPECT_EQ(fromRawValue<ColumnType>("queue"), std::nullopt);
    EXPECT_EQ(fromRawValue<RepeatFrequency>("DAILY"), RepeatFrequency::daily);
    EXPECT_EQ(fromRawValue<RepeatFrequency>("daily"), std::nullopt);
    EXPECT_EQ(fromRawValue<RepeatFrequency>("DAILY "), std::nullopt);

    EXPECT_EQ(allCases<EisenhowerPriority>(),
              (QList<EisenhowerPriority>{EisenhowerPriority::doNow, EisenhowerPriority::schedule,
                                         EisenhowerPriority::delegate, EisenhowerPriority::eliminate,
                                         EisenhowerPriority::unsorted}));
    EXPECT_EQ(toJson(RepeatFrequency::monthly), QJsonValue("MONTHLY"));
    EXPECT_EQ(fromJson<RepeatFrequency>(QJsonValue("WEEKLY")), RepeatFrequency::weekly);
    // An unknown string and a value that is not a string are refused in the same way, without a
    // fallback case.
    EXPECT_EQ(fromJson<RepeatFrequency>(QJsonValue("FORTNIGHTLY")), std::nullopt);
    EXPECT_EQ(fromJson<RepeatFrequency>(QJsonValue(1)), std::nullopt);
}

TEST(RepeatFrequency, DetailedDescriptionTable) {
    struct Case {
        RepeatFrequency frequency;
        qint64 interval;
        const char* text;
    };
    // Apart from custom, which ignores its interval, an interval of exactly 1 drops the number; 0
    // and -1 are written out with the plural, as in "Repeats every -1 years".
    const Case cases[] = {
        {RepeatFrequency::daily, 1, "Repeats every day"},
        {RepeatFrequency::daily, 3, "Repeats every 3 days"},
        {RepeatFrequency::weekly, 1, "Repeats every week"},
        {RepeatFrequency::weekly, 2, "Repeats every 2 weeks"},
        {RepeatFrequency::monthly, 0, "Repeats every 0 months"},
        {RepeatFrequency::yearly, -1, "Repeats every -1 years"},
        {RepeatFrequency::yearly, 1, "Repeats every year"},
        {RepeatFrequency::custom, 1, "Repeats with custom pattern"},
        {RepeatFrequency::custom, 7, "Repeats with custom pattern"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detailedDescription(c.frequency, c.interval), c.text) << c.text;
}

TEST(Uuid, TextIsUpperCaseAndParsingTellsInvalidFromNil) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(uuidText(uuid), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(parseUuidText("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), uuid);
    // QUuid::fromString gives the nil UUID for bad text as well, so the parser returns an
    // optional: the all-zero text is a value, bad text is nullopt.
    EXPECT_EQ(parseUuidText("00000000-0000-0000-0000-000000000000"), QUuid());
    EXPECT_EQ(parseUuidText("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"), std::nullopt);
    EXPECT_EQ(parseUuidText("not-a-uuid"), std::nullopt);
    EXPECT_EQ(parseUuidText("E621E1F8-C36C-495A-93FC-0C247A3E6E5G"), std::nullopt);
    EXPECT_EQ(parseUuidText(""), std::nullopt);

    // Stored UTF-8 reads as its text does.
    const char* texts[] = {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                           "00000000-0000-0000-0000-000000000000", "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}",
                           "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                           "E621E1F8xC36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6\xc3\xa9",
                           ""};
    for (const char* text : texts)
        EXPECT_EQ(parseUuidUtf8(QByteArrayView(text)), parseUuidText(QString::fromUtf8(text))) << text;
    // A default view has a null data pointer, unlike the view of "" in the table, and must give no
    // value either.
    EXPECT_EQ(parseUuidUtf8(QByteArrayView()), std::nullopt);
}

// Every canonical text reads as Qt's parser reads it, whatever its digits and case.
TEST(Uuid, CanonicalTextsReadAsQtReadsThem) {
    QStringList texts{QStringLiteral("00000000-0000-0000-0000-000000000000"),
                      QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"),
                      QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"),
                      QStringLiteral("01234567-89ab-cdEF-ABcd-ef0123456789")};
    // Even rounds are upper case throughout. Rounds divisible by 3 raise one character, which
    // matters in the odd ones: round 9 has lower case text with the character at index 9 raised if
    // it is a letter.
    for (int i = 0; i < 200; ++i) {
        QString text = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (i % 2 == 0) text = text.toUpper();
        if (i % 3 == 0) text[int(i % 36)] = text[int(i % 36)].toUpper();
        texts.append(text);
    }
    for (const QString& text : texts) {
        const QUuid expected = QUuid::fromString(text);
        // Qt reports failure as the nil UUID, so a nil expectation is accepted for texts starting
        // with eight zeros and otherwise stops the test.
        ASSERT_FALSE(expected.isNull() && !text.startsWith(QLatin1String("00000000"))) << qPrintable(text);
        EXPECT_EQ(parseUuidText(text), expected) << qPrintable(text);
        EXPECT_EQ(parseUuidUtf8(text.toUtf8()), expected) << qPrintable(text);
        EXPECT_EQ(uuidText(*parseUuidText(text)), text.toUpper());
    }
    // A wrong unit in any place of a digit pair or of a dash reads as no UUID,
    // as do units beyond one byte (a digit's value plus 256 included).
    const QString good = QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    for (int at = 0; at < 36; ++at) {
        // 0x100 + '1' is 0x131, whose low byte is 0x31, the digit 1, and 0x0130 ends in 0x30, the
        // digit 0. A parser that narrowed each unit to a byte before looking it up would accept
        // both.
        for (const char16_t wrong : {u'g', u'-', u' ', char16_t(0x100 + '1'), char16_t(0x0130), u'{'}) {
            // At these four indexes the dash is the right character, so the text would still be
            // valid.
            if (wrong == u'-' && (at == 8 || at == 13 || at == 18 || at == 23)) continue;
            QString text = good;
            text[at] = QChar(wrong);
            EXPECT_EQ(parseUuidText(text), std::nullopt) << at << " " << int(wrong);
            EXPECT_EQ(parseUuidUtf8(text.toUtf8()), std::nullopt) << at << " " << int(wrong);
        }
    }
}

TEST(Column, DefaultColumnsHaveFixedFieldsAndFreshIds) {
    const QList<Column> first = Column::defaultColumns();
    const QList<Column> second = Column::defaultColumns();
    ASSERT_EQ(first.size(), 3);
    ASSERT_EQ(second.size(), 3);
    const char* names[] = {"To Do", "Doing", "Done"};
    const ColumnType types[] = {ColumnType::queue, ColumnType::active, ColumnType::completed};
    const char* stableIds[] = {"default_todo", "default_doing", "default_done"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].name, names[i]);
        EXPECT_EQ(first[i].type, types[i]);
        EXPECT_EQ(first[i].position, i);
        EXPECT_EQ(first[i].wipLimitType, WIPLimitType::swimlane);
        EXPECT_EQ(first[i].colorHex, std::nullopt);
        EXPECT_EQ(first[i].stableId, QString(stableIds[i]));
        EXPECT_NE(first[i].id, second[i].id);
        EXPECT_FALSE(first[i] == second[i]);
        // With the id copied over the two columns are equal, which proves that the id was the sole
        // difference.
        Column sameId = second[i];
        sameId.id = first[i].id;
        EXPECT_EQ(sameId, first[i]);
    }
    EXPECT_EQ(first[0].wipLimit, std::nullopt);
    EXPECT_EQ(first[1].wipLimit, 5);
    EXPECT_EQ(first[2].wipLimit, std::nullopt);
}

TEST(Column, EqualityComparesEveryField) {
    // The middle default column has a limit of 5, so clearing wipLimit further down is a real
    // change. The copy is restored from base before each new edit, which ties a failure to one
    // field.
    const Column base = Column::defaultColumns()[1];
    Column other = base;
    EXPECT_EQ(other, base);
    other.stableId = QStringLiteral("elsewhere");
    EXPECT_NE(other, base);
    other = base;
    other.colorHex = QStringLiteral("#FF0000");
    EXPECT_NE(other, base);
    other = base;
    other.wipLimit = std::nullopt;
    EXPECT_NE(other, base);
    other = base;
    other.name = QStringLiteral("doing");
    EXPECT_NE(other, base);
}

TEST(Column, DebugDescription) {
    // The values are given by position, so a new or moved field in Column changes what they fill.
    // The stableId is set here but does not appear in the description, and the enums appear by
    // case name, not by raw value.
    Column column{QUuid(), QStringLiteral("Doing"), ColumnType::active, 1, 5, WIPLimitType::swimlane,
                  QStringLiteral("#FF8000"), QStringLiteral("default_doing")};
    EXPECT_EQ(column.debugDescription(),
              "Column { id: 00000000-0000-0000-0000-000000000000, name: Doing, type: active, position: 1, "
              "wipLimit: Optional(5), wipLimitType: swimlane, colorHex: Optional(\"#FF8000\") }");
    // Present optionals are wrapped as Optional(...), with quotes around text; absent ones are
    // written as nil.
    column.wipLimit.reset();
    column.colorHex.reset();
    column.wipLimitType = WIPLimitType::column;
    column.type = ColumnType::queue;
    EXPECT_EQ(column.debugDescription(),
              "Column { id: 00000000-0000-0000-0000-000000000000, name: Doing, type: queue, position: 1, "
              "wipLimit: nil, wipLimitType: column, colorHex: nil }");
}

TEST(Column, EncodingLeavesOutAbsentOptionalsAndRoundTrips) {
    // The first default column has neither a limit nor a colour, so clearing stableId leaves the
    // three optional fields empty, and their keys must be missing rather than null.
    Column column = Column::defaultColumns()[0];
    column.stableId.reset();
    const QJsonObject json = column.toJson();
    EXPECT_EQ(sortedKeys(json), (QStringList{"id", "name", "position", "type", "wipLimitType"}));
    EXPECT_EQ(json["id"].toString(), uuidText(column.id));
    EXPECT_EQ(json["type"].toString(), "Queue");
    EXPECT_EQ(json["wipLimitType"].toString(), "Swimlane");

    Column full = Column::defaultColumns()[1];
    full.colorHex = QStringLiteral("#00FF00");
    // This is 2^53 + 1, which a double rounds to 9007199254740992. The position must therefore
    // stay an integer in the JSON value, in the text and in the reading back.
    full.position = 9007199254740993LL;  // beyond a double's exact range
    const QByteArray text = QJsonDocument(full.toJson()).toJson();
    const auto decoded = Column::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, full);
}

TEST(Column, DecodingIsStrict) {
    const char* id = "\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"";
    struct Case {
        QByteArray json;
        bool decodes;
    };
    const auto object = [&](const char* rest) { return "{" + QByteArray(id) + rest + "}"; };
    // An optional key may be absent or null and an unknown key is ignored. A present optional of
    // the wrong type fails the whole column instead of being dropped, as "wipLimit":"5" does, and
    // a position must be a whole number: 1.5 and "0" are refused.
    const Case cases[] = {
        {object(",\"name\":\"A\",\"type\":\"Queue\",\"position\":0,\"wipLimitType\":\"Column\""), true},
        {object(",\"name\":\"A\",\"type\":\"Queue\",\"position\":0,\"wipLimitType\":\"Column\","
                "\"wipLimit\":null,\"colorHex\":null,\"stableId\":null,\"extra\":1"),
         true},
        {object(",\"name\":\"A\",\"type\":\"Queue\",\"position\":0"), false},                              // no wipLimitType
        {object(",\"name\":\"A\",\"type\":\"queue\",\"position\":0,\"wipLimitType\":\"Column\""), false},  // wrong case
        {object(",\"name\":\"A\",\"type\":\"Queue\",\"position\":0,\"wipLimitType\":\"column\""), false},
        {object(",\"type\":\"Queue\",\"position\":0,\"wipLimitType\":\"Column\""), false},  // no name
        {object(",\"name\":null,\"type\":\"Queue\",\"position\":0,\"wipLimitType\":\"Column\""), false},
        {object(",\"name\":\"A\",\"type\":\"Queue\",\"position\":\"0\",\"wipLimitType\":\"Column\""), false},
        {object(",\"name\":\"A\",\"type\":\"Queue\",\"position\":1.5,\"wipLimitType\":\"Column\""), false},
        {object(",\"name\":\"A\",\"type\":\"Queue\",\"position\":0,\"wipLimitType\":\"Column\",\"wipLimit\":\"5\""),
         false},
        {object(",\"name\":\"A\",\"type\":\"Queue\",\"position\":0,\"wipLimitType\":\"Column\",\"colorHex\":1"), false},
        {"{\"id\":\"nope\",\"name\":\"A\",\"type\":\"Queue\",\"position\":0,\"wipLimitType\":\"Column\"}", false},
    };
    for (const Case& c : cases) {
        QString error;
        const auto column = Column::fromJson(QJsonDocument::fromJson(c.json).object(), &error);
        EXPECT_EQ(column.has_value(), c.decodes) << c.json.constData() << " " << error.toStdString();
        // The message must be set on failure and left empty on success, which is why each case
        // starts with a fresh one.
        EXPECT_EQ(error.isEmpty(), c.decodes) << c.json.constData();
    }
    const auto minimal = Column::fromJson(parseObject(
        "{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"name\":\"A\",\"type\":\"Active\",\"position\":3,"
        "\"wipLimitType\":\"Column\"}"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->wipLimit, std::nullopt);
    EXPECT_EQ(minimal->colorHex, std::nullopt);
    EXPECT_EQ(minimal->stableId, std::nullopt);
    EXPECT_EQ(minimal->type, ColumnType::active);
    EXPECT_EQ(minimal->wipLimitType, WIPLimitType::column);
    EXPECT_FALSE(Column::fromJson(QJsonValue(QJsonArray())).has_value());
}

TEST(SwimLane, EqualityAndJson) {
    // Both optional fields are empty here, so the key list below has six entries instead of eight.
    const SwimLane lane{QUuid::createUuid(), QStringLiteral("Work"), std::nullopt, 2, std::nullopt, true,
                        QStringLiteral("lane-work"), 300.0};
    SwimLane other = lane;
    EXPECT_EQ(other, lane);
    other.isExpanded = false;
    EXPECT_NE(other, lane);
    other = lane;
    other.height = 300.5;
    EXPECT_NE(other, lane);
    other = lane;
    other.icon = QStringLiteral("star");
    EXPECT_NE(other, lane);

    const QJsonObject json = lane.toJson();
    EXPECT_EQ(sortedKeys(json), (QStringList{"height", "id", "isExpanded", "name", "position", "stableId"}));
    EXPECT_TRUE(json["isExpanded"].isBool());
    EXPECT_EQ(SwimLane::fromJson(json), lane);

    SwimLane full = lane;
    full.icon = QStringLiteral("rectangle.3.group");
    full.colorHex = QStringLiteral("#123456");
    full.height = 212.25;
    EXPECT_EQ(SwimLane::fromJson(QJsonDocument::fromJson(QJsonDocument(full.toJson()).toJson()).object()), full);
}

TEST(SwimLane, DecodingIsStrict) {
    const QJsonObject valid = parseObject(
        "{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"name\":\"A\",\"position\":0,\"isExpanded\":true,"
        "\"stableId\":\"s\",\"height\":300}");
    ASSERT_TRUE(SwimLane::fromJson(valid));
    EXPECT_EQ(SwimLane::fromJson(valid)->icon, std::nullopt);
    EXPECT_EQ(SwimLane::fromJson(valid)->height, 300.0);

    // A lane needs all six keys. That includes stableId, which a column may leave out.
    for (const char* key : {"id", "name", "position", "isExpanded", "stableId", "height"}) {
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_FALSE(SwimLane::fromJson(missing)) << "without " << key;
    }
    QJsonObject wrong = valid;
    wrong["isExpanded"] = 1;
    EXPECT_FALSE(SwimLane::fromJson(wrong));
    wrong = valid;
    wrong["height"] = "300";
    EXPECT_FALSE(SwimLane::fromJson(wrong));
    wrong = valid;
    wrong["icon"] = 5;
    EXPECT_FALSE(SwimLane::fromJson(wrong));
    QJsonObject nulls = valid;
    nulls["icon"] = QJsonValue::Null;
    nulls["colorHex"] = QJsonValue::Null;
    EXPECT_TRUE(SwimLane::fromJson(nulls));
}

TEST(ColorHex, ReadingTable) {
    struct Case {
        const char* text;
        int r, g, b, a;
    };
    // Surrounding spaces, # and dashes are dropped first, and the number of remaining digits
    // chooses the form. Three digits are doubled one by one (F80 gives FF, 88, 00, so green is
    // 136), eight put alpha first (80FF0000 has alpha 128), and the other lengths tried besides
    // six give opaque black. Reading stops at the first character that is not a hex digit: 12GG56
    // yields 0x12, which lands in blue as 18.
    const Case cases[] = {
        {"#FF8000", 255, 128, 0, 255},
        {"FF8000", 255, 128, 0, 255},
        {"  #ff8000 \n", 255, 128, 0, 255},
        {"#F80", 255, 136, 0, 255},
        {"80FF0000", 255, 0, 0, 128},
        {"#12345", 0, 0, 0, 255},
        {"", 0, 0, 0, 255},
        {"#", 0, 0, 0, 255},
        {"GGGGGG", 0, 0, 0, 255},
        {"12GG56", 0, 0, 18, 255},
        {"#FFFFFFFFF", 0, 0, 0, 255},
        {"--00ff00--", 0, 255, 0, 255},
    };
    for (const Case& c : cases) {
        const QColor color = colorFromHex(QString::fromUtf8(c.text));
        EXPECT_EQ(color.red(), c.r) << c.text;
        EXPECT_EQ(color.green(), c.g) << c.text;
        EXPECT_EQ(color.blue(), c.b) << c.text;
        EXPECT_EQ(color.alpha(), c.a) << c.text;
    }
}

TEST(ColorHex, WritingGivesSixUpperCaseDigitsInSrgb) {
    EXPECT_EQ(colorToHex(colorFromHex("#FF8000")), "#FF8000");
    EXPECT_EQ(colorToHex(colorFromHex("#ff8000")), "#FF8000");
    // Alpha is dropped: the text has alpha 128 and the result keeps just the colour.
    EXPECT_EQ(colorToHex(colorFromHex("80FF0000")), "#FF0000");
    EXPECT_EQ(colorToHex(colorFromHex("#0a0b0c")), "#0A0B0C");
    // Colours made in another model are converted, not read component by component.
    EXPECT_EQ(colorToHex(QColor::fromHsv(0, 0, 255)), "#FFFFFF");
    EXPECT_EQ(colorToHex(QColor::fromCmyk(0, 0, 0, 0)), "#FFFFFF");
    // The expected text comes from Qt's own conversion to RGB, which leaves the rounding to Qt.
    EXPECT_EQ(colorToHex(QColor::fromHsl(120, 255, 128)), colorToHex(QColor::fromHsl(120, 255, 128).toRgb()));
    // An invalid colour is written as black.
    EXPECT_EQ(colorToHex(QColor()), "#000000");
}
