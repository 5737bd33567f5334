#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(UserDefaults, ValuesKeepTheirTypesAcrossReopening) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    const QDateTime when = QDateTime::fromString("2026-03-01T10:20:30.456Z", Qt::ISODateWithMs);
    {
        UserDefaults d(path);
        d.setBool("b", true);
        d.setInteger("i", 9007199254740993LL);
        d.setReal("r", 2.5);
        d.setString("s", "text");
        d.setDate("d", when);
        d.setData("x", QByteArray("\x00\x01\xff", 3));
    }
    UserDefaults d(path);
    EXPECT_EQ(d.typeForKey("b"), UserDefaults::Type::Bool);
    EXPECT_EQ(d.boolValue("b"), true);
    EXPECT_EQ(d.typeForKey("i"), UserDefaults::Type::Integer);
    EXPECT_EQ(d.integerValue("i"), 9007199254740993LL);
    EXPECT_EQ(d.typeForKey("r"), UserDefaults::Type::Real);
    EXPECT_EQ(d.realValue("r"), 2.5);
    EXPECT_EQ(d.stringValue("s"), QString("text"));
    EXPECT_EQ(d.dateValue("d"), when);
    EXPECT_EQ(d.dataValue("x"), QByteArray("\x00\x01\xff", 3));
}

TEST(UserDefaults, TextUnderBooleanKeyReadsAsAbsentBoolean) {
    QTemporaryDir dir;
    UserDefaults d(dir.path() + "/prefs.json");
    d.setString("flag", "true");
    EXPECT_FALSE(d.boolValue("flag").has_value());
    EXPECT_TRUE(d.contains("flag"));
    EXPECT_FALSE(d.contains("other"));
}

TEST(UserDefaults, CorruptFileIsKeptAsideAndStoreStartsEmpty) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    UserDefaults d(path);
    EXPECT_TRUE(d.keys().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    const QStringList aside = QDir(dir.path()).entryList({"prefs.json.corrupt-*"});
    EXPECT_EQ(aside.size(), 1);
}
