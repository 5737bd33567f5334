/*
 * Exercises a JSON preferences store against real files: typed values, damaged or unreadable
 * files, writes that fail, and edits made by others while the store is open. A typical test
 * prepares the file, opens a store on it and makes a change, then reads the raw bytes or opens a
 * second store on the same path to see what reached the disk. Setters write at once, so no
 * explicit save is needed between these steps. Log messages are part of what is checked: they are
 * announced beforehand, captured, or collected by swapping the process-wide Qt message handler for
 * a short while.
 */
#include "platform/UserDefaults.h"
#include "support/FileSizeLimit.h"
#include "support/FullDisk.h"
#include "support/MessageCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>

TEST(UserDefaults, ValuesKeepTheirTypesAcrossReopening) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    // The .456 shows whether milliseconds survive the way through the file.
    const QDateTime when = QDateTime::fromString("2026-03-01T10:20:30.456Z", Qt::ISODateWithMs);
    {
        UserDefaults d(path);
        d.setBool("b", true);
        // 2^53 + 1 is the first whole number a double cannot hold; a store that kept integers as
        // doubles would give back 9007199254740992.
        d.setInteger("i", 9007199254740993LL);
        d.setReal("r", 2.5);
        d.setString("s", "text");
        d.setDate("d", when);
        // The length is given because the first byte is zero, where a plain C string would end.
        d.setData("x", QByteArray("\x00\x01\xff", 3));
    }
    // A second store on the same path has only the file to go by, so the types below come from
    // what was written.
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
    MessageCapture::expectInTest(QStringLiteral("Preference \"flag\" holds \"true\" (a text) where a Boolean is"));
    QTemporaryDir dir;
    UserDefaults d(dir.path() + "/prefs.json");
    d.setString("flag", "true");
    // The text "true" is not converted. The entry still exists, so contains() answers true
    // although the typed read finds nothing.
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
    // Static because the handler is a plain function pointer: its lambda cannot capture a local
    // list. It is cleared first, as it outlives a single run of the test.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtWarningMsg) warnings << m;
    });
    UserDefaults d(path);
    // The earlier handler returns before the first expectation, so only messages from the
    // constructor are collected.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(d.keys().isEmpty());
    // The damaged file was moved, not copied, and opening the store does not create a new one;
    // that waits for the first change.
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("damaged")) << warnings[0].toStdString();
    // What the parser said, with where, is kept for the user.
    ASSERT_TRUE(d.loadProblem().has_value());
    EXPECT_EQ(d.loadProblem()->kind, UserDefaults::LoadProblem::Kind::damaged);
    EXPECT_TRUE(d.loadProblem()->parserMessage.contains("at line 1, column "))
        << d.loadProblem()->parserMessage.toStdString();
    EXPECT_TRUE(d.loadProblem()->keptAs.contains("prefs.json.corrupt-"));
    // The store works normally afterwards.
    d.setBool("b", true);
    // The temporary store reads the file while the first one is still open, so the value must have
    // been written by the setter itself.
    EXPECT_EQ(UserDefaults(path).boolValue("b"), true);
    const QStringList aside = QDir(dir.path()).entryList({"prefs.json.corrupt-*"});
    EXPECT_EQ(aside.size(), 1);
}

namespace {
// Runs the work with a handler that keeps warnings and drops all other messages, then puts the
// earlier handler back and returns a copy of the list. The list is static and cleared on entry, so
// a call nested inside the work would wipe what the outer one had collected.
QStringList warningsWhile(const std::function<void()>& work) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtWarningMsg) warnings << m;
    });
    work();
    qInstallMessageHandler(previous);
    return warnings;
}
}  // namespace

// A preferences file that exists but cannot be read is never replaced by a
// store that started empty: it is kept aside, or else left alone.
TEST(UserDefaults, SomethingElseThanAFileIsLeftAloneAndNotOverwritten) {
    MessageCapture::expectInTest(QStringLiteral("Preferences not saved"));
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));  // something that exists and is not a file to read
    // Held by pointer so that the store can be built inside the lambda, where its warnings are
    // caught, and still be used afterwards.
    std::unique_ptr<UserDefaults> d;
    const QStringList warnings = warningsWhile([&] { d = std::make_unique<UserDefaults>(path); });
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("is a folder, not a regular file")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("not saved over it")) << warnings[0].toStdString();
    ASSERT_TRUE(d->loadProblem().has_value());
    EXPECT_EQ(d->loadProblem()->kind, UserDefaults::LoadProblem::Kind::notRegularFile);
    // An empty name means nothing was moved aside; the folder listing below confirms it on disk.
    EXPECT_TRUE(d->loadProblem()->keptAs.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList({"prefs.json.corrupt-*"}).isEmpty());
    // The store still works in memory, but synchronize() has to answer false because the value
    // cannot reach the file.
    d->setBool("b", true);
    EXPECT_EQ(d->boolValue("b"), true);
    EXPECT_FALSE(d->synchronize());
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
}

// A write that fails keeps the change in memory and says why, with every
// failed write; the next write that succeeds clears it. A file left alone at
// start is never written, and that is no failure to tell.
TEST(UserDefaults, AFailedWriteSaysWhyUntilAWriteSucceeds) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/config";
    const QString path = folder + "/prefs.json";
    UserDefaults d(path);
    d.setBool("a", true);
    ASSERT_FALSE(d.saveProblem());
    // The spy is attached after a first successful write, so it counts only what happens once the
    // folder is gone.
    QSignalSpy failed(&d, &UserDefaults::saveFailed);

    // The folder is moved away and a plain file takes its name. Any path through it then fails
    // with "Not a directory", whatever the user's rights, which a read-only folder would not
    // guarantee for root.
    ASSERT_TRUE(QDir().rename(folder, folder + ".away"));
    { QFile blocker(folder); ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); }
    const QStringList warnings = warningsWhile([&] {
        d.setInteger("zoom", 2);
        d.removeObject("a");
    });
    // Both changes try to write, and each failure brings its own warning and its own signal; the
    // second is not silenced by the first.
    EXPECT_EQ(warnings.size(), 2);
    EXPECT_EQ(d.integerValue("zoom"), 2);
    EXPECT_EQ(d.saveProblem(), QStringLiteral("Not a directory"));
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Not a directory"));

    // The blocking file has to go first, as the real folder cannot take its name back while that
    // is occupied.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + ".away", folder));
    EXPECT_TRUE(d.synchronize());
    EXPECT_FALSE(d.saveProblem());
    // The successful write clears the problem without a further signal, so the count stays at the
    // two failures.
    EXPECT_EQ(failed.size(), 2);
    EXPECT_EQ(UserDefaults(path).integerValue("zoom"), 2);

    const QString occupied = dir.path() + "/occupied.json";
    ASSERT_TRUE(QDir().mkpath(occupied + "/inside"));
    std::unique_ptr<UserDefaults> leftAlone;
    // The returned list is ignored here; the wrapper only keeps the expected warnings out of the
    // log.
    warningsWhile([&] { leftAlone = std::make_unique<UserDefaults>(occupied); });
    QSignalSpy quiet(leftAlone.get(), &UserDefaults::saveFailed);
    warningsWhile([&] { leftAlone->setBool("b", true); });
    // synchronize() answers false for such a file elsewhere in these tests, yet saveProblem()
    // stays empty: not writing is the intended behaviour, not a failed attempt.
    EXPECT_FALSE(leftAlone->saveProblem());
    EXPECT_TRUE(quiet.isEmpty());
}

// A change that meets a full disk (a real small file system, and a file
// size limit, which needs no mount): the write fails and is told, and the
// file keeps every preference it had, so the next start reads them all
// rather than an empty file it has to set aside.
TEST(UserDefaults, AChangeOnAFullDiskKeepsTheFileAsItWasAndIsTold) {
    enum class Fault { fullDisk, sizeLimit };
    for (const Fault fault : {Fault::fullDisk, Fault::sizeLimit}) {
        SCOPED_TRACE(fault == Fault::fullDisk ? "full disk" : "size limit");
        QTemporaryDir dir;
        const QString folder = dir.path() + "/config";
        const QString path = folder + "/prefs.json";
        // Declared after the temporary folder, so it is destroyed before it, and the file system
        // inside is dealt with before the folder is removed.
        std::optional<FullDisk> full;
        if (fault == Fault::fullDisk) {
            // The small file system has room at first, as the setup below must be able to write;
            // fill() takes that room away later.
            full.emplace(folder, FullDisk::Out::ofSpace, FullDisk::When::later);
            if (!full->mounted()) {
                std::cout << "[  SKIPPED ] the full disk: a tmpfs mount is not permitted here\n";
                // Only this fault is passed over; the loop goes on to the size limit, which needs
                // no mount.
                continue;
            }
        }
        QByteArray before;
        {
            UserDefaults d(path);
            d.setBool("remindersEnabled", true);
            d.setString("source", "Reminders");
            d.setReal("zoom", 1.0);
            // Read back while the store is still open, so these are the bytes the setters left and
            // the reference for the comparison after the failure.
            QFile written(path);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            before = written.readAll();
        }
        std::optional<FileSizeLimit> limit;
        if (full)
            full->fill();
        else
            limit.emplace(rlim_t(before.size()));
        // A fresh store is opened with the fault already in place: reading must still work, and
        // only the change that follows fails.
        UserDefaults d(path);
        QSignalSpy failed(&d, &UserDefaults::saveFailed);
        const QStringList warnings = warningsWhile([&] { d.setReal("zoom", 1.1); });
        // Lifted before the expectations, so that nothing else this process writes runs into the
        // limit.
        limit.reset();
        // The two faults differ only in the system's error text, which must come through unchanged
        // in the signal, in saveProblem() and in the warning.
        const QString reason = fault == Fault::fullDisk ? "No space left on device" : "File too large";
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), reason);
        EXPECT_EQ(d.saveProblem(), reason);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.at(0).contains(reason)) << warnings.at(0).toStdString();
        EXPECT_EQ(d.realValue("zoom"), 1.1) << "the change holds for the run";

        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // Byte equality rules out a file cut short or emptied by the failed write, not just a lost
        // value.
        EXPECT_EQ(after.readAll(), before);
        // No partly written or set-aside file whose name starts with prefs.json may stay behind;
        // hidden files are included in the search.
        EXPECT_EQ(QDir(folder).entryList(QStringList{"prefs.json*"}, QDir::Files | QDir::Hidden),
                  QStringList{"prefs.json"});
        if (full) full->makeRoom();
        const UserDefaults next(path);
        EXPECT_FALSE(next.loadProblem());
        EXPECT_EQ(next.boolValue("remindersEnabled"), true);
        EXPECT_EQ(next.stringValue("source"), "Reminders");
        // The change to 1.1 lived only in the memory of the other store, so a new start sees the
        // last value that was saved.
        EXPECT_EQ(next.realValue("zoom"), 1.0);
    }
}

TEST(UserDefaults, UnreadableFileThatCannotBeMovedIsLeftAlone) {
    MessageCapture::expectInTest(QStringLiteral("Preferences not saved"));
    // Opens, but every read fails, and it cannot be renamed.
    const QString path = QStringLiteral("/proc/self/mem");
    std::unique_ptr<UserDefaults> d;
    const QStringList warnings = warningsWhile([&] { d = std::make_unique<UserDefaults>(path); });
    // Reading and moving both fail here, yet a single warning tells the whole story: what went
    // wrong and that the file will not be written over.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("cannot be read")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("not saved over it")) << warnings[0].toStdString();
    EXPECT_TRUE(d->keys().isEmpty());
    d->setBool("b", true);
    EXPECT_EQ(d->boolValue("b"), true);  // kept in memory for this run
    EXPECT_FALSE(d->synchronize());
}

TEST(UserDefaults, ReadsOfAnotherTypeAreAbsentAfterReopening) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"lastCheck\" holds"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"flag\" holds \"false\" (a text) where a Boolean is"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"count\" holds"));
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    {
        UserDefaults d(path);
        d.setDate("lastCheck", when);
        d.setString("flag", "false");
        d.setInteger("count", 5);
        // Lists and maps may mix types and nest, so each element has to carry its own type through
        // the file.
        d.setValue("list", QVariantList{1, "two", true});
        d.setValue("map", QVariantMap{{"a", 1.5}, {"b", QVariantList{"x"}}});
    }
    UserDefaults d(path);
    // A date where a text is expected, a text where a Boolean is expected.
    EXPECT_FALSE(d.stringValue("lastCheck").has_value());
    // A value of another type counts as absent, so the fallback is used rather than a date turned
    // into text.
    EXPECT_EQ(d.stringForKey("lastCheck", "fallback"), QStringLiteral("fallback"));
    EXPECT_EQ(d.dateValue("lastCheck"), when);
    EXPECT_FALSE(d.boolValue("flag").has_value());
    // The stored text says "false" but the answer is true: the text is not interpreted, and the
    // fallback alone decides.
    EXPECT_TRUE(d.boolForKey("flag", true));
    // An integer is not a real and not a text, and the other way round.
    EXPECT_FALSE(d.stringValue("count").has_value());
    EXPECT_EQ(d.typeForKey("count"), UserDefaults::Type::Integer);
    EXPECT_EQ(d.typeForKey("list"), UserDefaults::Type::List);
    // The 1 went in as an int and is expected back as a 64-bit integer, the form in which whole
    // numbers are read.
    EXPECT_EQ(d.listValue("list"), (QVariantList{qint64(1), "two", true}));
    EXPECT_EQ(d.typeForKey("map"), UserDefaults::Type::Map);
    EXPECT_EQ(d.mapValue("map")->value("a").toDouble(), 1.5);
    EXPECT_FALSE(d.typeForKey("absent").has_value());
}

TEST(UserDefaults, EachChangeSignalsItsKeyOnce) {
    QTemporaryDir dir;
    UserDefaults d(dir.path() + "/prefs.json");
    QSignalSpy spy(&d, &UserDefaults::valueChanged);
    d.setBool("soundsEnabled", true);
    ASSERT_EQ(spy.count(), 1);
    // takeFirst() also empties the spy, so the next count of 2 covers only the two changes that
    // follow.
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("soundsEnabled"));
    d.setInteger("dueSoonDays", 3);
    d.removeObject("soundsEnabled");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("dueSoonDays"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("soundsEnabled"));
    // Removing a key that does not exist changes nothing and therefore sends no signal.
    d.removeObject("neverThere");
    EXPECT_EQ(spy.count(), 2);
}

namespace {
// Replaces the whole file; the bytes are on disk on return because the file closes with the scope.
// ASSERT_TRUE requires a void function and leaves only this helper, so a failed open is reported
// while the calling test runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Answers the raw JSON, past the store's own reading. A file that is absent or does not parse
// gives an empty object, so a check that a key is missing proves something only beside one that
// finds another key.
QJsonObject fileObject(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}
}  // namespace

// Another version, another program or a hand edit may leave entries this
// store cannot read, or reads only in part; a change of another preference
// writes them back as they stood.
TEST(UserDefaults, EntriesItCannotReadSurviveAChangeOfAnother) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"url\" in"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"wrongType\" in"));
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    // Each entry is unusual in its own way: an unknown type tag, a value that does not fit its
    // tag, a value without a tag, a list with one bad element, an integer with a fraction, and an
    // integer written as text.
    const QByteArray original = R"({
        "url": {"t": "url", "v": "https://brevant.example"},
        "wrongType": {"t": "bool", "v": "yes"},
        "bare": true,
        "partList": {"t": "list", "v": [{"t": "int", "v": "x"}, {"t": "text", "v": "kept"}]},
        "halfInt": {"t": "int", "v": 7.5},
        "fine": {"t": "int", "v": "3"}
    })";
    writeBytes(path, original);
    const QJsonObject before = QJsonDocument::fromJson(original).object();
    {
        UserDefaults d(path);
        EXPECT_FALSE(d.contains("url"));
        EXPECT_EQ(d.boolValue("bare"), true);
        // The bad element is dropped and the good one kept, so what the store holds is less than
        // what the file says.
        EXPECT_EQ(d.listValue("partList"), QVariantList{QStringLiteral("kept")});
        // 7.5 is read as 7. Writing that back would change the file, which is why the original
        // entry must be kept beside the value read from it.
        EXPECT_EQ(d.integerValue("halfInt"), 7);
        d.setBool("soundsEnabled", true);
        // Of the six original entries only this one is changed, so it is left out of the
        // comparison below.
        d.setInteger("fine", 4);
    }
    const QJsonObject after = fileObject(path);
    // Compared as raw JSON, so a partly read entry rewritten from its reading, such as 7 for 7.5,
    // would be noticed.
    for (const char* key : {"url", "wrongType", "bare", "partList", "halfInt"})
        EXPECT_EQ(after.value(key), before.value(key)) << key;
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.boolValue("soundsEnabled"), true);
    EXPECT_EQ(reopened.integerValue("fine"), 4);

    // Removing a key that reads as absent removes its entry too.
    reopened.removeObject("url");
    EXPECT_FALSE(fileObject(path).contains("url"));
    // Shows that the file still parses and holds its entries, so the missing "url" is a real
    // removal and not an empty object.
    EXPECT_TRUE(fileObject(path).contains("bare"));
}

TEST(UserDefaults, AWholeNumberOutsideSixtyFourBitsReadsAsAbsent) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"edge\" in"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"huge\" in"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"low\" in"));
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    // The signed 64-bit range ends at 9223372036854775807, so "edge" is too large by exactly one,
    // and -9.3e18 lies just below the lower end of about -9.22e18. "whole" shows that bad entries
    // do not spoil a good one next to them.
    writeBytes(path, R"({"huge": {"t": "int", "v": 1e300}, "low": {"t": "int", "v": -9.3e18},
                         "edge": {"t": "int", "v": 9223372036854775808}, "whole": {"t": "int", "v": 42}})");
    UserDefaults d(path);
    EXPECT_FALSE(d.contains("huge"));
    EXPECT_FALSE(d.contains("low"));
    EXPECT_FALSE(d.contains("edge"));
    EXPECT_EQ(d.integerValue("whole"), 42);
}

TEST(UserDefaults, AFileDamagedTwiceInOneSecondKeepsBothCopies) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    writeBytes(path, "{ first damage");
    // The store is opened and dropped at once, only to have the damaged file moved aside. The
    // three rounds follow so quickly that a name made from the time in seconds alone would be used
    // twice.
    warningsWhile([&] { UserDefaults d(path); });
    writeBytes(path, "{ second damage");
    warningsWhile([&] { UserDefaults d(path); });
    writeBytes(path, "{ third damage");
    warningsWhile([&] { UserDefaults d(path); });
    QStringList kept;
    for (const QString& name : QDir(dir.path()).entryList({"prefs.json.corrupt-*"})) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        kept << QString::fromUtf8(f.readAll());
    }
    // Sorted by content, as the order of the names beside each other is not what is tested.
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"{ first damage", "{ second damage", "{ third damage"}));
}

TEST(UserDefaults, PreferencesWrittenByHandAreReadAndWrongTypesAreLogged) {
    struct Case {
        const char* name;
        QByteArray json;            // the entry's value as written in the file
        std::optional<QVariant> read;  // what the store reads; none: ignored
        bool logged;                // whether a line names the key
    };
    // Plain JSON scalars are read by their own type, and objects only if they have the typed form
    // with "t" and "v". Whatever cannot be read is both absent and logged under its key; whatever
    // can be read causes no log line.
    const Case cases[] = {
        {"plain text", R"("/path/to/reminders")", QVariant(QStringLiteral("/path/to/reminders")), false},
        {"plain integer", "7", QVariant::fromValue(qint64(7)), false},
        {"plain real", "1.25", QVariant(1.25), false},
        {"plain Boolean", "false", QVariant(false), false},
        {"typed form", R"({"t": "text", "v": "/typed"})", QVariant(QStringLiteral("/typed")), false},
        {"null", "null", std::nullopt, true},
        {"array", R"(["a"])", std::nullopt, true},
        {"object that is no typed form", R"({"path": "/x"})", std::nullopt, true},
        {"typed form of the wrong type", R"({"t": "bool", "v": "yes"})", std::nullopt, true},
    };
    QTemporaryDir dir;
    const QString path = dir.path() + "/Brevant.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, R"({"remindersStorePath": )" + c.json + "}");
        // The capture starts before the store is opened, since an unreadable entry is reported
        // during loading.
        MessageCapture log;
        UserDefaults d(path);
        EXPECT_EQ(d.objectForKey("remindersStorePath"), c.read);
        EXPECT_EQ(log.contains("\"remindersStorePath\""), c.logged) << log.lines().join('\n').toStdString();
    }

    // A value read as another type than asked for is logged once with its
    // key and read as absent; the fallback applies.
    writeBytes(path, R"({"isRemindersEnabled": "yes", "retrievalDays": "3", "remindersStorePath": 12})");
    UserDefaults d(path);
    // Here the capture starts after loading, so the counts below come from the reads alone.
    MessageCapture log;
    EXPECT_FALSE(d.boolValue("isRemindersEnabled"));
    EXPECT_TRUE(d.boolForKey("isRemindersEnabled", true));
    // The text "3" is not converted to a number, so the fallback 5 is the answer.
    EXPECT_EQ(d.integerForKey("retrievalDays", 5), 5);
    EXPECT_EQ(d.stringForKey("remindersStorePath"), QString());
    // The key was read twice above, by boolValue and by boolForKey, but is reported once.
    EXPECT_EQ(log.count("\"isRemindersEnabled\""), 1);
    EXPECT_EQ(log.count("\"retrievalDays\""), 1);
    EXPECT_EQ(log.count("\"remindersStorePath\""), 1);

    // A hand-written entry stays as written until it is set; then the typed form.
    d.setBool("soundsEnabled", true);
    // Setting another key rewrote the file, yet this entry is still the plain text "yes" and was
    // not turned into the typed form.
    EXPECT_EQ(fileObject(path).value("isRemindersEnabled"), QJsonValue("yes"));
    d.setBool("isRemindersEnabled", true);
    EXPECT_EQ(fileObject(path).value("isRemindersEnabled").toObject().value("t"), QJsonValue("bool"));
}

// The file edited while the store has it open (by hand, as the preferences
// without a control in the settings are set, or by another program): the next
// change made here keeps what was written there and adds its own. A key
// changed on both sides takes this run's value, the later of the two.
TEST(UserDefaults, AnEditOfTheFileWhileItIsOpenSurvivesTheNextChange) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Brevant.json";
    UserDefaults d(path);
    d.setBool("soundsEnabled", true);
    d.setString("theme", "dark");
    d.setInteger("retrievalDays", 7);

    struct Edit {
        const char* name;
        std::function<void(QJsonObject&)> change;  // made in the file meanwhile
        std::function<void()> here;                // then made in this run
        std::function<void(const QJsonObject&)> check;
    };
    // The edits run in this order on one file and one open store, and each starts from what the
    // one before left. The path added by the first is therefore still expected by the second.
    const Edit edits[] = {
        {"a key added, one changed and one removed by hand",
         [](QJsonObject& o) {
             o["remindersStorePath"] = "/mnt/sync/tasks";
             o["theme"] = "light";
             // The store read this key as 7 and still holds it from its own change, but must not
             // bring it back when it writes.
             o.remove("retrievalDays");
         },
         [&] { d.setBool("soundsEnabled", false); },
         [](const QJsonObject& o) {
             EXPECT_EQ(o.value("remindersStorePath"), QJsonValue("/mnt/sync/tasks"));
             EXPECT_EQ(o.value("theme"), QJsonValue("light"));
             EXPECT_FALSE(o.contains("retrievalDays"));
         }},
        {"the same key changed on both sides",
         [](QJsonObject& o) { o["theme"] = "sepia, set by hand"; },
         [&] { d.setString("theme", "dark"); },
         [](const QJsonObject& o) {
             // "dark" is the value this run had set at the very beginning. Setting it again still
             // has to replace the text from the file, and it does so in the typed form.
             EXPECT_EQ(o.value("theme"), QJsonObject({{"t", "text"}, {"v", "dark"}}));
             EXPECT_EQ(o.value("remindersStorePath"), QJsonValue("/mnt/sync/tasks"));
         }},
        {"a key removed here that was edited there",
         [](QJsonObject& o) {
             o["omniFocusScriptRunnerPath"] = "/opt/runner";
             o["soundsEnabled"] = true;
         },
         [&] { d.removeObject("soundsEnabled"); },
         [](const QJsonObject& o) {
             // The removal made here wins over the edit made there, just as a set value does,
             // while the other key added in the same edit stays.
             EXPECT_FALSE(o.contains("soundsEnabled"));
             EXPECT_EQ(o.value("omniFocusScriptRunnerPath"), QJsonValue("/opt/runner"));
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        QJsonObject file = fileObject(path);
        edit.change(file);
        // Written past the store, which gets no notice of it and has to find the change when it
        // next writes.
        writeBytes(path, QJsonDocument(file).toJson(QJsonDocument::Compact));
        edit.here();
        edit.check(fileObject(path));
    }
    // A new start must see the sum of all three edits, not just the raw entries checked after
    // each.
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.stringValue("remindersStorePath"), QString("/mnt/sync/tasks"));
    EXPECT_EQ(reopened.stringValue("theme"), QString("dark"));
    EXPECT_FALSE(reopened.contains("soundsEnabled"));
}

// An edit made meanwhile that leaves the file unreadable (a hand edit half
// done) is kept beside it, byte for byte, before the next change here writes
// the preferences; where no copy can be made, nothing is written over it.
TEST(UserDefaults, ADamagedEditOfTheFileWhileItIsOpenIsKeptBesideIt) {
    // A file that cannot be opened gives a marker text, so it cannot be taken for an empty file or
    // for the expected bytes.
    const auto contents = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };
    MessageCapture capture;
    capture.expect("was changed and is damaged");
    QTemporaryDir dir;
    const QString path = dir.path() + "/Brevant.json";
    UserDefaults d(path);
    d.setString("theme", "dark");
    // Ends in the middle of a string, as a file saved halfway would, so no part of it can be
    // merged as JSON.
    const QByteArray halfDone = "{\n  \"remindersStorePath\": \"/mnt/sync/ta";
    writeBytes(path, halfDone);
    // This change is what makes the store look at the file again: it keeps the damaged bytes aside
    // first and then writes its own preferences.
    d.setBool("soundsEnabled", false);
    const QStringList kept = QDir(dir.path()).entryList({"Brevant.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contents(dir.path() + "/" + kept.first()), halfDone);
    UserDefaults reopened(path);
    // The damaged file held no "theme", so this value was written from the memory of the open
    // store.
    EXPECT_EQ(reopened.stringValue("theme"), QString("dark"));
    // The fallback is true, so the answer false can only come from the stored value.
    EXPECT_FALSE(reopened.boolForKey("soundsEnabled", true));
    EXPECT_FALSE(reopened.loadProblem());

    // The disk takes no copy: the damaged edit stays where it is.
    writeBytes(path, halfDone);
    {
        // Eight bytes are fewer than the damaged text has, so a full copy of it cannot be made.
        FileSizeLimit full(8);
        d.setString("theme", "light");
    }
    // Without a copy the new theme is not written either; otherwise the only version of the edit
    // would be lost.
    EXPECT_EQ(contents(path), halfDone);
    // Still the one copy from the first round: the failed attempt leaves no cut-off copy beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList({"Brevant.json.corrupt-*"}, QDir::Files).size(), 1);
}
