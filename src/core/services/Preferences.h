#pragma once

#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>

// One preference: its key in the preferences file, the type it is stored
// with and the value it has while it is unset or holds another type.
template <typename T>
struct Preference {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, qint64> || std::is_same_v<T, double> ||
                      std::is_same_v<T, QString> || std::is_same_v<T, QByteArray> || std::is_same_v<T, QDateTime>,
                  "a preference is stored as one of the preference file's types");

    static constexpr UserDefaults::Type type = std::is_same_v<T, bool>      ? UserDefaults::Type::Bool
                                               : std::is_same_v<T, qint64>  ? UserDefaults::Type::Integer
                                               : std::is_same_v<T, double>  ? UserDefaults::Type::Real
                                               : std::is_same_v<T, QString> ? UserDefaults::Type::Text
                                               : std::is_same_v<T, QByteArray> ? UserDefaults::Type::Bytes
                                                                               : UserDefaults::Type::Date;

    // How the default is written in the table below: a literal, so every
    // entry is a compile-time constant whatever the order of start-up. A text
    // is written as a C string (nullptr: the empty text); data and dates have
    // no default but empty.
    using DefaultLiteral = std::conditional_t<
        std::is_same_v<T, QString>, const char*,
        std::conditional_t<std::is_same_v<T, QByteArray> || std::is_same_v<T, QDateTime>, std::nullptr_t, T>>;

    const char16_t* key;
    DefaultLiteral defaultLiteral;

    // The key as text, over the literal itself: reading a preference copies nothing.
    QString name() const {
        return QString::fromRawData(reinterpret_cast<const QChar*>(key),
                                    qsizetype(std::char_traits<char16_t>::length(key)));
    }
    T defaultValue() const {
        if constexpr (std::is_same_v<T, QString>) return defaultLiteral ? QString::fromUtf8(defaultLiteral) : QString();
        else if constexpr (std::is_same_v<DefaultLiteral, std::nullptr_t>) return T();
        else return defaultLiteral;
    }

    // The stored value when it has this preference's type.
    std::optional<T> stored(const UserDefaults& store = UserDefaults::standard()) const {
        const QString k = name();
        if constexpr (std::is_same_v<T, bool>) return store.boolValue(k);
        else if constexpr (std::is_same_v<T, qint64>) return store.integerValue(k);
        else if constexpr (std::is_same_v<T, double>) return store.realValue(k);
        else if constexpr (std::is_same_v<T, QString>) return store.stringValue(k);
        else if constexpr (std::is_same_v<T, QByteArray>) return store.dataValue(k);
        else return store.dateValue(k);
    }
    // The stored value, or the default.
    T value(const UserDefaults& store = UserDefaults::standard()) const {
        if (std::optional<T> v = stored(store)) return *v;
        return defaultValue();
    }
    // A count that means something only above 0: the stored value when it is,
    // else the default (a stored 0 or less reads as the default).
    T positiveValue(const UserDefaults& store = UserDefaults::standard()) const
        requires std::is_same_v<T, qint64>
    {
        const T v = value(store);
        return v > 0 ? v : defaultValue();
    }
    // A whole-number preference that readers take as any number: the stored
    // whole or real number, or the default when neither is stored.
    double numberValue(const UserDefaults& store = UserDefaults::standard()) const
        requires std::is_same_v<T, qint64>
    {
        return store.realValue(name()).value_or(double(defaultValue()));
    }
    void set(const T& value, UserDefaults& store = UserDefaults::standard()) const {
        store.setValue(name(), QVariant::fromValue(value));
    }
    void remove(UserDefaults& store = UserDefaults::standard()) const { store.removeObject(name()); }
};

// Every preference the program keeps, each named once with its type, its key
// and its default: BREVANT_PREFERENCES(X) calls X(type, name, key, default)
// for each, which declares `Preferences::name` below and lists it in
// `Preferences::all()`, so the list of keys cannot drift from the
// declarations. Code reads and writes a preference through its declaration,
// never through a key spelt out again, so a misspelt key cannot silently read
// a default. The keys and types are those of existing preference files:
// change neither.
#define BREVANT_PREFERENCES(X)                                                                          \
    /* Board and cards. */                                                                              \
    X(bool, showProjectInfo, u"showProjectInfo", true)                                                  \
    X(bool, showFlaggedEffects, u"showFlaggedEffects", true)                                            \
    X(bool, useColumnHeaderColorAsBackground, u"useColumnHeaderColorAsBackground", true)                \
    X(bool, excludeDoneTasksFromFilter, u"excludeDoneTasksFromFilter", false)                           \
    /* Days after which a card counts as ageing; read with positiveValue(). */                          \
    X(qint64, workAgeWarningDays, u"workAgeWarningDays", 7)                                             \
    /* Days of completed tasks the sources fetch: the settings store whole days, the sources read */    \
    /* any number with numberValue(). */                                                                \
    X(qint64, retrievalDays, u"retrievalDays", 3)                                                       \
    /* The due-soon window, copied from the external task manager's own setting; stored as a real */    \
    /* and read by its whole part. */                                                                   \
    X(double, dueSoonDays, u"dueSoonDays", 0)                                                           \
    X(QString, dueSoonTime, u"dueSoonTime", "17:00:00")                                                 \
    /* The WIP gauge's settings as one JSON record. */                                                  \
    X(QByteArray, wipGaugeSettings, u"brevant.wipGaugeSettings", nullptr)                               \
    /* Keyboard and sound. */                                                                           \
    X(bool, enableSpaceToMoveNext, u"enableSpaceToMoveNext", true)                                      \
    X(bool, enableCmdShiftEnterToComplete, u"enableCmdShiftEnterToComplete", true)                      \
    X(bool, soundsEnabled, u"soundsEnabled", true)                                                      \
    /* Task sources. */                                                                                 \
    X(bool, isOmniFocusEnabled, u"isOmniFocusEnabled", false)                                           \
    X(bool, isRemindersEnabled, u"isRemindersEnabled", false)                                           \
    X(bool, isPlainTextEnabled, u"isPlainTextEnabled", true)                                            \
    X(QString, defaultTaskManagerForQuickEntry, u"defaultTaskManagerForQuickEntry", "OmniFocus")        \
    /* The reminders folder; unset, the folder under the data folder. */                                \
    X(QString, remindersStorePath, u"remindersStorePath", nullptr)                                      \
    /* The executable that runs the external task manager's scripts; unset or blank, the system's. */   \
    X(QString, omniFocusScriptRunnerPath, u"omniFocusScriptRunnerPath", nullptr)                        \
    /* The external task manager's folder choices as one JSON record. */                                \
    X(QByteArray, omniFocusConfiguration, u"omniFocusConfiguration", nullptr)                           \
    /* Start-up, updates and logging. */                                                                \
    X(bool, firstRunCompleted, u"brevant_first_run_completed", false)                                   \
    X(bool, checkUpdatesOnStartup, u"brevant_check_updates_on_startup", true)                           \
    X(QDateTime, lastUpdateCheck, u"brevant_last_update_check_timestamp", nullptr)                      \
    /* Where the update manifest is fetched from; unset or blank, the website's. */                     \
    X(QString, updateManifestAddress, u"brevant_update_manifest_url", nullptr)                          \
    /* The settings pane to open next, set by the first-run guide. */                                   \
    X(QString, pendingSettingsTab, u"pendingSettingsTab", nullptr)                                      \
    /* Log levels by number, 0 (fault) to 4 (debug); 3 is info. */                                      \
    X(qint64, minimumLogLevel, u"brevant.minimumLogLevel", 3)                                           \
    X(qint64, fileLogLevel, u"brevant.fileLogLevel", 3)                                                 \
    /* Written by the logging pane; file logging is on at every start whatever it holds. */             \
    X(bool, fileLoggingEnabled, u"brevant.fileLoggingEnabled", true)                                    \
    /* The application configuration record; tests keep theirs under another key. */                    \
    X(QByteArray, appConfiguration, u"appConfiguration", nullptr)                                       \
    X(QByteArray, devAppConfiguration, u"devAppConfiguration", nullptr)

namespace Preferences {

#define BREVANT_DECLARE_PREFERENCE(Type, variable, key, defaultLiteral) \
    inline constexpr Preference<Type> variable{key, defaultLiteral};
BREVANT_PREFERENCES(BREVANT_DECLARE_PREFERENCE)
#undef BREVANT_DECLARE_PREFERENCE

// A flag an older release kept per database migration: the migration's name
// followed by "Complete". Read once, to seed the migrations table.
inline QString migrationCompletedKey(const QString& migrationName) {
    return migrationName + QStringLiteral("Complete");
}

// Each preference above by its key, type and default, for the checks that
// every stored key is one of them.
struct Entry {
    QString name;
    UserDefaults::Type type;
    QVariant defaultValue;
};
QList<Entry> all();

}  // namespace Preferences
