/*
 * Guards the stored preferences against changes that would lose what users have set. A fixture
 * file with each key set is copied into a temporary folder and made the shared UserDefaults store.
 * One test compares the file's keys and types with the list in Preferences, the other calls the
 * real readers across the program, once with that file and once with an empty store. Store and
 * LogManager are shared by the whole process, so they are switched together and put back after
 * each test.
 */
#include "core/app/BrevantApp.h"
#include "core/app/FeedbackService.h"
#include "core/app/SoundManager.h"
#include "core/board/FilterManager.h"
#include "core/board/WIPGaugeSettings.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/OmniFocusConfiguration.h"
#include "core/quickentry/TaskConfirmationState.h"
#include "core/services/LogManager.h"
#include "core/services/Preferences.h"
#include "core/services/UserDefaultsDateSettings.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "core/updates/UpdateService.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A preferences file as a user of an earlier release has it: every key the
// program keeps, each with a value other than its default, in the stored
// typed form.
const QString everyKeyFixture = QStringLiteral("preferences/every-key.json");

// Each test gets a new instance and with it its own temporary folder, which is deleted with the
// instance.
class PreferencesTest : public ::testing::Test {
protected:
    // Puts both shared objects back, so that the next test does not go on using a file in a folder
    // that is about to be deleted.
    void TearDown() override {
        UserDefaults::resetStandard();
        LogManager::resetShared();
    }

    // Points the shared store at a copy of `fixture`, or at a new empty file.
    UserDefaults& useFile(const QString& fixture = {}) {
        const QString path = m_dir.filePath(QStringLiteral("prefs.json"));
        // Every call uses the same path, and QFile::copy refuses to overwrite, so the file of the
        // previous call has to go first. Without a fixture nothing takes its place and the store
        // starts empty.
        QFile::remove(path);
        if (!fixture.isEmpty()) {
            EXPECT_TRUE(QFile::copy(fixturePath(fixture), path));
            // The copy takes over the permissions of its source, so a read-only fixture would
            // otherwise give a store that cannot be saved.
            QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        // The store is switched before LogManager is reset, because the manager reads its levels
        // from the store when it starts again.
        UserDefaults::resetStandard(path);
        LogManager::resetShared();
        return UserDefaults::standard();
    }

    QTemporaryDir m_dir;
};

// Turns a type into a word, so a failed comparison prints "integer" and "text" instead of bare
// numbers.
QString typeName(UserDefaults::Type type) {
    switch (type) {
    case UserDefaults::Type::Bool: return QStringLiteral("bool");
    case UserDefaults::Type::Integer: return QStringLiteral("integer");
    case UserDefaults::Type::Real: return QStringLiteral("real");
    case UserDefaults::Type::Text: return QStringLiteral("text");
    case UserDefaults::Type::Date: return QStringLiteral("date");
    case UserDefaults::Type::Bytes: return QStringLiteral("bytes");
    case UserDefaults::Type::List: return QStringLiteral("list");
    case UserDefaults::Type::Map: return QStringLiteral("map");
    }
    return {};
}

// The value after `prefix` on its line of the feedback diagnostics.
QString diagnosticLine(const QString& prefix) {
    // The first matching line wins: "- retrievalDays: 5.0" with the prefix "- retrievalDays: "
    // gives "5.0". When no line matches, the result is an empty string, which fails the comparison
    // with an expected value.
    for (const QString& line : FeedbackService::diagnosticInfoText().split(QLatin1Char('\n')))
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    return {};
}

}  // namespace

// The named keys are exactly the keys of an existing file, each with the type
// the file stores it as: renaming a key or changing its type would lose what
// users have set.
TEST_F(PreferencesTest, TheNamedKeysAreThoseOfAnExistingFileWithTheirStoredTypes) {
    UserDefaults& store = useFile(everyKeyFixture);
    // Stops here if the file could not be loaded, since the key checks below would then only
    // report follow-on errors.
    ASSERT_FALSE(store.loadProblem().has_value());
    QStringList named;
    for (const Preferences::Entry& entry : Preferences::all()) {
        named << entry.name;
        const std::optional<UserDefaults::Type> stored = store.typeForKey(entry.name);
        // Has to end the test and not merely note a failure, because the next line dereferences
        // the optional.
        ASSERT_TRUE(stored.has_value()) << entry.name.toStdString() << " is not a key of the file";
        EXPECT_EQ(typeName(*stored), typeName(entry.type)) << entry.name.toStdString();
    }
    QStringList inFile = store.keys();
    // Order does not matter, so both lists are sorted. They stay lists and do not become sets, so
    // a key named twice still fails.
    named.sort();
    inFile.sort();
    EXPECT_EQ(named, inFile) << "each key of the file is named once";
}

// Each reader finds the value a user stored, and with nothing stored gives the
// default the settings give.
TEST_F(PreferencesTest, ReadersFindTheStoredValueAndOtherwiseTheDefault) {
    struct Case {
        const char* key;
        // Kept as a function so that the value is read after the store has been switched. A value
        // read while the table is built would come from whatever store was active then.
        std::function<QVariant()> read;
        QVariant fromFile;
        QVariant whenAbsent;
    };
    // Most rows compare a reader's result directly, but some go through a detour. retrievalDays is
    // read out of the diagnostics text, the first-run key is the negation of isFirstRun, and the
    // structured settings are represented by one of their fields. A missing update timestamp is
    // turned into a null QDateTime so that it can be compared.
    const QList<Case> cases{
        {"showProjectInfo", [] { return QVariant(BrevantApp::showProjectInfo()); }, false, true},
        {"enableSpaceToMoveNext", [] { return QVariant(BrevantApp::enableSpaceToMoveNext()); }, false, true},
        {"enableCmdShiftEnterToComplete", [] { return QVariant(BrevantApp::enableCmdShiftEnterToComplete()); }, false,
         true},
        {"soundsEnabled", [] { return QVariant(SoundManager::shared().soundsEnabled()); }, false, true},
        {"excludeDoneTasksFromFilter", [] { return QVariant(FilterManager::excludeDoneTasks()); }, true, false},
        {"dueSoonDays", [] { return QVariant(UserDefaultsDateSettings().dueSoonDays()); }, qint64(2), qint64(0)},
        {"dueSoonTime", [] { return QVariant(UserDefaultsDateSettings().dueSoonTime()); }, "09:30:00", "17:00:00"},
        {"brevant.wipGaugeSettings", [] { return QVariant(WIPGaugeSettings().maxThreshold()); }, 9, 30},
        {"retrievalDays", [] { return QVariant(diagnosticLine("- retrievalDays: ")); }, "5.0", "3.0"},
        {"isOmniFocusEnabled",
         [] { return QVariant(TaskManagerFactory::getTaskSourceConfiguration().isOmniFocusEnabled); }, true, false},
        {"isRemindersEnabled",
         [] { return QVariant(TaskManagerFactory::getTaskSourceConfiguration().isRemindersEnabled); }, true, false},
        {"isPlainTextEnabled",
         [] { return QVariant(TaskManagerFactory::getTaskSourceConfiguration().isPlainTextEnabled); }, false, true},
        {"brevant_first_run_completed", [] { return QVariant(!TaskManagerFactory::isFirstRun()); }, true, false},
        {"defaultTaskManagerForQuickEntry", [] { return QVariant(TaskConfirmationState::defaultTaskManagerForQuickEntry()); },
         "Reminders", "OmniFocus"},
        {"remindersStorePath", [] { return QVariant(VdirReminderStore::defaultRootPath()); }, "/srv/reminders",
         AppPaths::dataHome() + QStringLiteral("/Brevant/Reminders")},
        {"omniFocusScriptRunnerPath", [] { return QVariant(AppleScriptManager::runnerPath()); },
         "/opt/runner/osascript", "/usr/bin/osascript"},
        {"omniFocusConfiguration", [] { return QVariant(OmniFocusConfiguration::load().excludedFolderIDs); },
         QStringList{"f1"}, QStringList{}},
        {"brevant_check_updates_on_startup", [] { return QVariant(UpdateService().isAutoCheckEnabled()); }, false,
         true},
        {"brevant_last_update_check_timestamp",
         [] { return QVariant(UpdateService().getLastCheckTimestamp().value_or(QDateTime())); },
         QDateTime(QDate(2026, 11, 2), QTime(8, 15), Qt::UTC), QDateTime()},
        {"brevant_update_manifest_url", [] { return QVariant(UpdateService().manifestURL()); },
         QUrl("https://updates.example.org/latest.json"), UpdateService::defaultManifestURL()},
        {"brevant.minimumLogLevel", [] { return QVariant(int(LogManager::shared().minimumLogLevel())); },
         int(LogLevel::debug), int(LogLevel::info)},
        {"brevant.fileLogLevel", [] { return QVariant(int(LogManager::shared().fileLogLevel())); },
         int(LogLevel::error), int(LogLevel::info)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Both halves start from a fresh file for each row, so anything a reader writes cannot
        // affect the next check. The stored value differs from the default in each row, so a
        // reader that looked up the wrong key and fell back to its default would fail here.
        useFile(everyKeyFixture);
        EXPECT_EQ(c.read(), c.fromFile);
        useFile();
        EXPECT_EQ(c.read(), c.whenAbsent);
    }
}
