/*
 * Tests the gauge settings against the preference store they load from and save to. Constructing a
 * settings object loads the stored bytes, so a test that needs certain content stores it first.
 * Setters save at once, while loading corrects or rejects values in memory and leaves the stored
 * bytes alone. The last test checks the colours, percentages and limits derived from the two
 * thresholds.
 */
#include "BoardTestSupport.h"

#include "core/board/WIPGaugeSettings.h"
#include "core/services/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

class WIPGaugeSettingsTest : public BoardTest {
protected:
    QString key() { return Preferences::wipGaugeSettings.name(); }
    QJsonObject stored() {
        // Missing or malformed data gives an empty object, whose values read as 0; no threshold
        // expected from it below is 0, so a lost save is noticed.
        return QJsonDocument::fromJson(UserDefaults::standard().dataValue(key()).value_or(QByteArray())).object();
    }
    // Writes raw bytes past the settings class, which makes incomplete and malformed content
    // possible.
    void store(const QByteArray& json) { UserDefaults::standard().setData(key(), json); }
};

TEST_F(WIPGaugeSettingsTest, FirstStartUsesDefaultsAndWritesNothing) {
    WIPGaugeSettings settings;
    EXPECT_FALSE(settings.isEnabled());
    EXPECT_EQ(settings.warnThreshold(), 20);
    EXPECT_EQ(settings.maxThreshold(), 30);
    EXPECT_TRUE(settings.includeQueueColumns());
    EXPECT_FALSE(UserDefaults::standard().contains(key()));
    EXPECT_TRUE(m_log->contains(QStringLiteral("WIPGaugeSettings initialized: enabled=false, warn=20, max=30, includeQueue=true")));
}

TEST_F(WIPGaugeSettingsTest, ThresholdsPullEachOtherAndSaveOnceOrTwice) {
    struct Case {
        const char* label;
        std::function<void(WIPGaugeSettings&)> change;
        int warn, max, writes;
    };
    // The changes start from 20 and 30. Setting warn to 40 saves it, then pulls max up to 40 and
    // saves again: two writes. Equal thresholds need no pull, so 30 against 30 writes once.
    // Setting a value it already has still writes once.
    const QList<Case> cases{
        {"warn above max", [](WIPGaugeSettings& s) { s.setWarnThreshold(40); }, 40, 40, 2},
        {"max below warn", [](WIPGaugeSettings& s) { s.setMaxThreshold(10); }, 10, 10, 2},
        {"warn equal to max", [](WIPGaugeSettings& s) { s.setWarnThreshold(30); }, 30, 30, 1},
        {"same value again", [](WIPGaugeSettings& s) { s.setIsEnabled(false); }, 20, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserDefaults::standard().removeObject(key());
        WIPGaugeSettings settings;
        // Created after the removal and the constructor, so that it counts just the writes of the
        // change itself.
        QSignalSpy writes(&UserDefaults::standard(), &UserDefaults::valueChanged);
        c.change(settings);
        EXPECT_EQ(settings.warnThreshold(), c.warn);
        EXPECT_EQ(settings.maxThreshold(), c.max);
        EXPECT_EQ(writes.size(), c.writes);
        EXPECT_EQ(stored().value(QStringLiteral("warnThreshold")).toInt(), c.warn);
        EXPECT_EQ(stored().value(QStringLiteral("maxThreshold")).toInt(), c.max);
    }
}

TEST_F(WIPGaugeSettingsTest, LoadingAppliesTheRulesInOrderAndNeverWritesBack) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"brevant.wipGaugeSettings\" holds"));
    struct Case {
        QByteArray json;
        int warn, max;
        bool enabled;
    };
    // A record is taken whole or not at all: a missing field, a wrong type or the fraction 5.5
    // brings back all the defaults, even for the valid fields. Complete but crossed thresholds are
    // kept, with warn lowered to max: 50 and 40 become 40 and 40. The setter works the other way
    // and raises max.
    const QList<Case> cases{
        {R"({"isEnabled":true,"warnThreshold":40,"maxThreshold":50,"includeQueueColumns":false})", 40, 50, true},
        {R"({"isEnabled":true,"warnThreshold":50,"maxThreshold":40,"includeQueueColumns":true})", 40, 40, true},
        {R"({"isEnabled":true,"warnThreshold":5,"maxThreshold":6})", 20, 30, false},
        {R"({"isEnabled":"yes","warnThreshold":5,"maxThreshold":6,"includeQueueColumns":true})", 20, 30, false},
        {R"({"isEnabled":true,"warnThreshold":5.5,"maxThreshold":6,"includeQueueColumns":true})", 20, 30, false},
        {"not json", 20, 30, false},
    };
    for (const Case& c : cases) {
        store(c.json);
        WIPGaugeSettings settings;
        EXPECT_EQ(settings.warnThreshold(), c.warn) << c.json.toStdString();
        EXPECT_EQ(settings.maxThreshold(), c.max) << c.json.toStdString();
        EXPECT_EQ(settings.isEnabled(), c.enabled) << c.json.toStdString();
        // Holds for the corrected record too: the lowered warn value exists in memory only.
        EXPECT_EQ(UserDefaults::standard().dataValue(key()), c.json);
    }
    // Text instead of bytes counts as nothing stored.
    UserDefaults::standard().setString(key(), QStringLiteral(R"({"isEnabled":true})"));
    EXPECT_FALSE(WIPGaugeSettings().isEnabled());
}

TEST_F(WIPGaugeSettingsTest, ColoursPercentagesAndLimits) {
    WIPGaugeSettings settings;
    const QList<std::pair<int, QString>> colours{
        {0, "#22C55E"}, {19, "#22C55E"}, {20, "#F59E0B"}, {29, "#F59E0B"}, {30, "#EF4444"}, {31, "#EF4444"}};
    // QColor::name() returns lower-case hex digits, hence the conversion.
    for (const auto& [count, hex] : colours) EXPECT_EQ(settings.gaugeColor(count).name().toUpper(), hex) << count;
    // 7 of 30 is 23.3 percent and shows as 23. Above the maximum the value is not capped: 45 of 30
    // gives 150.
    EXPECT_EQ(settings.capacityPercentage(7), QStringLiteral("23%"));
    EXPECT_EQ(settings.capacityPercentage(30), QStringLiteral("100%"));
    EXPECT_EQ(settings.capacityPercentage(45), QStringLiteral("150%"));
    EXPECT_DOUBLE_EQ(settings.calculateProgress(45), 1.5);
    // The limit is exceeded only above the maximum, although the colour is already red at 30; the
    // warning starts at its threshold.
    EXPECT_FALSE(settings.isOverLimit(30));
    EXPECT_TRUE(settings.isOverLimit(31));
    EXPECT_TRUE(settings.isWarning(20));
    EXPECT_FALSE(settings.isWarning(19));

    settings.setWarnThreshold(0);
    settings.setMaxThreshold(0);
    // A maximum of 0 cannot be divided by. The gauge then shows green and zero progress, whatever
    // the thresholds say about a count of 5.
    EXPECT_EQ(settings.gaugeColor(5), WIPGaugeSettings::standardGreen());
    EXPECT_EQ(settings.capacityPercentage(5), QStringLiteral("0%"));
    EXPECT_EQ(settings.calculateProgress(5), 0.0);
}
