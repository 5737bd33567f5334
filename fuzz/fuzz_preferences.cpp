// Feeds arbitrary bytes to the preferences store as its file, then changes
// one preference. Besides crashes it checks that nothing the file held is
// lost: a file the store cannot read is kept aside byte for byte (also when it
// is damaged a second time within the same second) and never written over; a
// file it reads keeps every entry as it stood, readable or not, through the
// next write; and what the store read, it reads again from what it wrote.
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// A failed check names itself, then ends the run as a crash.
#define check(condition) \
    ((condition) ? void() : (std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__), std::abort()))

// One folder for every run, emptied before each; in memory where the system
// has a place for that, since each change is written and synced at once.
char folder[] = "/dev/shm/brevant-fuzz-XXXXXX";
char fallbackFolder[] = "/tmp/brevant-fuzz-XXXXXX";
const char* folderPath = nullptr;

const QString probeKey = QStringLiteral("fuzz.probe");

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size());
}

QStringList keptAside(const QDir& dir) {
    return dir.entryList({QStringLiteral("Brevant.json.corrupt-*")}, QDir::Files, QDir::Name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folderPath = mkdtemp(folder) ? folder : mkdtemp(fallbackFolder);
    if (!folderPath) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folderPath, ignored);
    });
    // A rejected file is reported on every run; the report is not under test.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QDir dir(QString::fromLocal8Bit(folderPath));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) dir.remove(name);
    const QString path = dir.filePath(QStringLiteral("Brevant.json"));
    writeAll(path, bytes);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const bool readable = error.error == QJsonParseError::NoError && document.isObject();

    UserDefaults store(path);
    if (!readable) {
        // Kept aside whole; the store starts empty and writes a new file.
        check(!QFile::exists(path));
        check(store.keys().isEmpty());
        const QStringList aside = keptAside(dir);
        check(aside.size() == 1);
        check(readAll(dir.filePath(aside[0])) == bytes);
        store.setString(probeKey, QStringLiteral("after"));
        check(readAll(dir.filePath(aside[0])) == bytes);
        check(UserDefaults(path).stringValue(probeKey) == QStringLiteral("after"));

        // Damaged again at once: the first copy stays beside the second.
        writeAll(path, bytes);
        UserDefaults again(path);
        const QStringList both = keptAside(dir);
        check(both.size() == 2);
        for (const QString& name : both) check(readAll(dir.filePath(name)) == bytes);
        return 0;
    }

    // Reading writes nothing.
    check(readAll(path) == bytes);
    check(keptAside(dir).isEmpty());
    const QJsonObject original = document.object();
    for (const QString& key : store.keys()) {
        check(original.contains(key));
        check(store.typeForKey(key).has_value());
    }

    // A change writes the file; every other entry stands as it stood, and
    // what was read reads the same from the new file.
    store.setString(probeKey, QStringLiteral("after"));
    const QJsonDocument written = QJsonDocument::fromJson(readAll(path));
    check(written.isObject());
    const QJsonObject now = written.object();
    for (auto it = original.begin(); it != original.end(); ++it) {
        if (it.key() == probeKey) continue;
        check(now.value(it.key()) == it.value());
    }
    const UserDefaults reopened(path);
    check(reopened.stringValue(probeKey) == QStringLiteral("after"));
    for (const QString& key : store.keys()) {
        if (key == probeKey) continue;
        check(reopened.objectForKey(key) == store.objectForKey(key));
    }
    check(reopened.keys() == store.keys());
    return 0;
}
