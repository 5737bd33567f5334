// Feeds arbitrary bytes to the start-up import of the two legacy board files
// (the columns file and the swim-lanes file), through a real database opened
// and migrated as at start-up. The first byte picks the file; the rest is its
// content.
//
// Checks beyond crashes:
// - a file that is not imported stays under its name, byte for byte, and the
//   database keeps every row and its schema exactly as before;
// - an imported file is set aside, the other tables keep their rows, and the
//   imported table holds exactly the records of the file (the last one of a
//   repeated id), under the default board, with every value as the file gave it.
#include "FuzzQuietApplication.h"
#include "FuzzRunFolder.h"
#include "core/model/ColumnType.h"
#include "core/model/UuidText.h"
#include "core/model/WIPLimitType.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistentKanbanColumn.h"
#include "core/persistence/PersistentSwimLane.h"
#include "core/services/LogManager.h"
#include "platform/AppPaths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

using fuzzsupport::check;

std::string templatePath;
std::string workPath;
QString appFolder;
std::string templateContent;  // every table but the migration records, as text

// A plain second connection, as another program would open the file.
class RawDb {
public:
    explicit RawDb(const std::string& path) { check(sqlite3_open(path.c_str(), &m_db) == SQLITE_OK); }
    ~RawDb() { sqlite3_close_v2(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK)
            std::fprintf(stderr, "%s\n", message ? message : "?");
        check(message == nullptr);
    }

    // Every row of the statement, each value tagged with its storage class,
    // texts with their exact bytes.
    std::string dump(const std::string& sql) {
        std::string out;
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(s); ++i) out += value(s, i) + '\x1f';
            out += '\x1e';
        }
        check(rc == SQLITE_DONE);
        sqlite3_finalize(s);
        return out;
    }

    QStringList tables() {
        QStringList names;
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &s,
                                 nullptr) == SQLITE_OK);
        while (sqlite3_step(s) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return names;
    }

    // The schema and the rows of every table except the migration records
    // and `skipped`, which the caller checks itself.
    std::string content(const QString& skipped = {}) {
        std::string out = dump("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
        for (const QString& table : tables()) {
            if (table == QLatin1String("schema_migrations") || table == skipped) continue;
            out += "== " + table.toStdString() + '\n';
            out += dump("SELECT * FROM \"" + table.toStdString() + "\" ORDER BY rowid");
        }
        return out;
    }

    std::string recordedMigrations() { return dump("SELECT migration_name FROM schema_migrations ORDER BY migration_name"); }

    sqlite3* handle() const { return m_db; }

    static std::string value(sqlite3_stmt* s, int i) {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL: return "N";
        case SQLITE_INTEGER: return "I" + std::to_string(sqlite3_column_int64(s, i));
        case SQLITE_FLOAT: {
            // Zero is zero whatever its sign: SQLite keeps whole reals as integers.
            const double d = sqlite3_column_double(s, i) + 0.0;
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return "F" + std::to_string(bits);
        }
        default: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
            return (sqlite3_column_type(s, i) == SQLITE_TEXT ? "T" : "B") +
                   std::string(p ? p : "", std::size_t(sqlite3_column_bytes(s, i)));
        }
        }
    }

private:
    sqlite3* m_db = nullptr;
};

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void removeWorkFiles() {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(workPath + suffix, ignored);
    for (const char* name : {"brevant-board-configuration.json", "brevant-board-configuration.json.migrated",
                             "swimlanes.json", "swimlanes.json.migrated"})
        QFile::remove(appFolder + QLatin1Char('/') + QLatin1String(name));
}

// The rows an import of `records` must leave, in the table's own column
// order: a repeated id keeps its first place and its last values.
template <typename Record>
std::string expectedRows(const QList<Record>& records, const QUuid& boardId) {
    QList<QUuid> order;
    QHash<QUuid, Record> last;
    for (const Record& r : records) {
        if (!last.contains(r.id)) order << r.id;
        last.insert(r.id, r);
    }
    auto text = [](const QString& t) { return "T" + utf8(t); };
    auto optionalText = [&](const std::optional<QString>& t) { return t ? text(*t) : std::string("N"); };
    std::string out;
    for (const QUuid& id : order) {
        const Record& r = last.value(id);
        std::string row;
        if constexpr (std::is_same_v<Record, PersistentKanbanColumn>) {
            const Column c = r.toColumn();
            row = text(uuidText(c.id)) + '\x1f' + text(uuidText(boardId)) + '\x1f' + text(c.name) + '\x1f' +
                  text(rawValue(c.type)) + '\x1f' + "I" + std::to_string(c.position) + '\x1f' +
                  (c.wipLimit ? "I" + std::to_string(*c.wipLimit) : std::string("N")) + '\x1f' +
                  text(rawValue(c.wipLimitType)) + '\x1f' + optionalText(c.colorHex) + '\x1f' +
                  optionalText(c.stableId) + '\x1f';
        } else {
            const SwimLane l = r.toSwimLane();
            std::uint64_t bits;
            const double height = l.height + 0.0;
            std::memcpy(&bits, &height, sizeof bits);
            row = text(uuidText(l.id)) + '\x1f' + text(uuidText(boardId)) + '\x1f' + text(l.name) + '\x1f' +
                  optionalText(l.icon) + '\x1f' + "I" + std::to_string(l.position) + '\x1f' +
                  optionalText(l.colorHex) + '\x1f' + "I" + std::to_string(l.isExpanded ? 1 : 0) + '\x1f' +
                  text(l.stableId) + '\x1f' + "F" + std::to_string(bits) + '\x1f';
        }
        out += row + '\x1e';
    }
    return out;
}

// The rules of a legacy file, written out on their own: an array of objects,
// each with its required keys of the right kind (ids in the 8-4-4-4-12 hex
// form, whole numbers that fit 64 bits) and its optional keys absent, null or
// of the right kind. Other keys do not matter.
bool isWhole64(const QJsonValue& value) {
    if (!value.isDouble()) return false;
    if (value.toVariant().metaType().id() == QMetaType::LongLong) return true;
    const double d = value.toDouble();
    return std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

bool followsTheRules(const QByteArray& bytes, bool columns) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return false;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) return false;
        const QJsonObject o = element.toObject();
        auto has = [&](const char* key) { return o.contains(QLatin1String(key)) && !o.value(QLatin1String(key)).isNull(); };
        auto text = [&](const char* key) { return o.value(QLatin1String(key)).toString(); };
        auto isText = [&](const char* key) { return o.value(QLatin1String(key)).isString(); };
        if (!isText("id") || !parseUuidText(text("id")) || !isText("name") || !isText("stableId") ||
            !isWhole64(o.value(QStringLiteral("position"))))
            return false;
        if (columns) {
            if (!isText("type") || !fromRawValue<ColumnType>(text("type"))) return false;
            if (has("wipLimit") && !isWhole64(o.value(QStringLiteral("wipLimit")))) return false;
            if (has("wipLimitType") && (!isText("wipLimitType") || !fromRawValue<WIPLimitType>(text("wipLimitType"))))
                return false;
            if (has("colorHex") && !isText("colorHex")) return false;
        } else {
            if (!o.value(QStringLiteral("isExpanded")).isBool() || !o.value(QStringLiteral("height")).isDouble())
                return false;
            if ((has("icon") && !isText("icon")) || (has("colorHex") && !isText("colorHex"))) return false;
        }
    }
    return true;
}

// The file's records when every element decodes, as the import reads them.
template <typename Record>
std::optional<QList<Record>> decodeFile(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<Record> records;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) return std::nullopt;
        const auto record = Record::fromJson(element.toObject());
        if (!record) return std::nullopt;
        // What the file held is what the record holds: the text values
        // come through unchanged.
        const QJsonObject object = element.toObject();
        check(record->name == object.value(QStringLiteral("name")).toString());
        check(record->stableId == object.value(QStringLiteral("stableId")).toString());
        check(record->id == parseUuidText(object.value(QStringLiteral("id")).toString()));
        records << *record;
    }
    return records;
}

template <typename Record>
void checkImport(const QByteArray& content, const QString& fileName, const QString& table) {
    const QString path = appFolder + QLatin1Char('/') + fileName;
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }

    QUuid boardId;
    {
        PersistenceManager manager(QString::fromStdString(workPath));
        boardId = manager.defaultBoardId();
    }

    const bool imported = QFile::exists(path + QStringLiteral(".migrated"));
    RawDb db(workPath);
    const auto records = decodeFile<Record>(content);
    check(records.has_value() == followsTheRules(content, std::is_same_v<Record, PersistentKanbanColumn>));
    const std::string recorded = db.recordedMigrations();
    const bool isRecorded = recorded.find("migrateSwimlanesFromJSON") != std::string::npos &&
                            recorded.find("upgradeColumnsStorage") != std::string::npos;
    if (!imported) {
        // Not imported: the file and the database are as they were.
        check(QFile::exists(path) && readFile(path) == content);
        check(db.content() == templateContent);
        // A file that cannot be read is not tried again; records that the
        // database refused (two lanes sharing a stable id) are, at the next start.
        check(isRecorded == (!records || records->isEmpty()));
        return;
    }
    check(isRecorded);
    check(!QFile::exists(path) && readFile(path + QStringLiteral(".migrated")) == content);
    check(records && !records->isEmpty());
    RawDb before(templatePath);
    check(db.content(table) == before.content(table));
    const bool columns = std::is_same_v<Record, PersistentKanbanColumn>;
    const std::string stored =
        db.dump(columns ? "SELECT id, boardId, name, type, position, wipLimit, wipLimitType, colorHex, stableId "
                          "FROM columns ORDER BY rowid"
                        : "SELECT id, boardId, name, icon, position, colorHex, isExpanded, stableId, height "
                          "FROM swimLanes ORDER BY rowid");
    check(stored == expectedRows(*records, boardId));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Every input commits a few transactions; in memory their syncs cost nothing.
    const bool memoryFolder = ::access("/dev/shm", W_OK | X_OK) == 0;
    const std::string runFolder = fuzzsupport::makeRunFolder("legacy-board", memoryFolder ? "/dev/shm" : "/tmp");
    const QString root = fuzzsupport::startQuietApplication(argc, argv, runFolder, true);

    appFolder = PersistenceManager::ensureAppDirectoryExists();
    templatePath = utf8(root) + "/template.sqlite";
    workPath = utf8(root) + "/work.sqlite";

    // A board database as a user has it after a few weeks, minus the columns
    // and lanes: placed cards, a priority, a blocked card, a folder rule.
    { PersistenceManager manager(QString::fromStdString(templatePath)); }
    {
        RawDb db(templatePath);
        db.exec("INSERT INTO taskPositions (id, columnId, position, lastUpdated, swimLaneId, isBlocked, blockReason, "
                "taskSource) VALUES ('plaintext-1', 'todo', 0, 0, NULL, 0, NULL, 'plaintext'), "
                "('reminder_abc', 'doing', 1024, 5.5, 'work', 1, 'waiting on Sam', 'reminders')");
        db.exec("INSERT INTO eisenhowerAssignments (id, priority, lastUpdated) VALUES ('plaintext-1', 'urgentImportant', 1)");
        // The migrations that read the legacy files run again for every input.
        db.exec("DELETE FROM schema_migrations WHERE migration_name IN ('upgradeColumnsStorage', 'migrateSwimlanesFromJSON')");
        templateContent = db.content();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // libFuzzer's timeout alarm interrupts system calls without restarting
    // them: a copy it cuts short is made again.
    for (;;) {
        removeWorkFiles();
        std::error_code error;
        if (std::filesystem::copy_file(templatePath, workPath, error)) break;
        if (error != std::errc::interrupted) {
            std::fprintf(stderr, "could not copy the template database: %s\n", error.message().c_str());
            std::abort();
        }
    }
    const QByteArray content(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        checkImport<PersistentSwimLane>(content, QStringLiteral("swimlanes.json"), QStringLiteral("swimLanes"));
    else
        checkImport<PersistentKanbanColumn>(content, QStringLiteral("brevant-board-configuration.json"),
                                            QStringLiteral("columns"));
    return 0;
}
