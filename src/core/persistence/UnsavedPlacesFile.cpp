/*
 * Keeps card places in a JSON file beside the database and reads them back with strict checks.
 * Writing builds one root object with a version and a list of places, then hands it to the
 * whole-file writer. Reading checks the file's kind, size, syntax and version in that order before
 * it looks at single entries; a failure up to there rejects the file, while a bad entry is only
 * counted and skipped. A file that was rejected can be set aside under a free name.
 */
#include "core/persistence/UnsavedPlacesFile.h"

#include "core/model/UuidText.h"
#include "platform/FileKind.h"
#include "platform/WholeFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// read() accepts exactly this number, so raising it makes files written before the change
// unreadable.
constexpr int formatVersion = 1;
// A file of places holds a few hundred bytes a card: a larger one is not ours.
constexpr qint64 maxFileSize = 64 * 1024 * 1024;

// A value that is not a string becomes an empty string and then a nil UUID, so wrong kinds,
// malformed text and the nil UUID itself are all absent.
std::optional<QUuid> uuidFrom(const QJsonValue& value) {
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull()) return std::nullopt;
    return id;
}

}  // namespace

UnsavedPlacesFile::UnsavedPlacesFile(const QString& databasePath) {
    const QFileInfo database(databasePath);
    // completeBaseName() drops only the last suffix: "/data/board.v2.db" gives
    // "/data/board.v2.unsaved-places.json".
    m_path = database.absolutePath() + QLatin1Char('/') + database.completeBaseName() +
             QStringLiteral(".unsaved-places.json");
}

bool UnsavedPlacesFile::exists() const { return QFileInfo::exists(m_path); }

bool UnsavedPlacesFile::write(const QList<Kept>& kept, QString* error) const {
    QJsonArray places;
    for (const Kept& k : kept) {
        const TaskPositionUpdate& place = k.place;
        QJsonObject entry{{QStringLiteral("id"), place.taskId},
                          {QStringLiteral("columnId"), uuidText(place.columnId)},
                          {QStringLiteral("position"), double(place.position)},
                          {QStringLiteral("keptAt"), k.keptAt}};
        // The key is omitted for a card without a lane, not written as null: read() leaves out an
        // entry whose lane key is present but holds no UUID.
        if (place.swimLaneId) entry.insert(QStringLiteral("swimLaneId"), uuidText(*place.swimLaneId));
        places.append(entry);
    }
    const QJsonObject root{{QStringLiteral("version"), formatVersion}, {QStringLiteral("places"), places}};
    return WholeFileWriter::writeFile(m_path, QJsonDocument(root).toJson(), error);
}

namespace {

// How many places a file that does not read names: each place has one "id".
int placesNamedIn(const QByteArray& bytes) { return int(bytes.count("\"id\"")); }

}  // namespace

std::optional<UnsavedPlacesFile::Contents> UnsavedPlacesFile::read(Unreadable* problem) const {
    const auto unreadable = [&](const QString& what, int named = 0) -> std::optional<Contents> {
        if (problem) *problem = {what, named};
        return std::nullopt;
    };
    // Opened without waiting, so a named pipe at the path cannot hold up the start.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is the normal case and answers empty contents, not a problem.
        if (errno == ENOENT) return Contents{};
        // Opening a socket file fails with ENXIO, so it is reported by its kind and not as a read
        // error.
        if (errno == ENXIO) return unreadable(QStringLiteral("is not a regular file"));
        return unreadable(QStringLiteral("cannot be read (%1)").arg(qt_error_string(errno)));
    }
    struct stat status{};
    // Checks the open descriptor, not the path, so the file examined here is the one read below
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const QString kind = fileKindText(status.st_mode);
        ::close(fd);
        return unreadable(QStringLiteral("is %1, not a regular file").arg(kind));
    }
    if (status.st_size > maxFileSize) {
        ::close(fd);
        return unreadable(QStringLiteral("is %1 bytes, larger than a file of places can be").arg(qint64(status.st_size)));
    }
    QFile file;
    // After a successful open the QFile owns the descriptor and closes it on every later return;
    // after a failed one it is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return unreadable(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    }
    // The bound caps memory use even if the file grows after its size was checked.
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return unreadable(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    // write() always produces at least a root object, so an empty file is damage and not an empty
    // list.
    if (bytes.isEmpty()) return unreadable(QStringLiteral("is empty"));
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsed);
    // Damaged text has no entries to count, so the number comes from searching for the quoted key
    // "id". The key "columnId" does not match, because its opening quote does not stand directly
    // before "id".
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        return unreadable(QStringLiteral("is damaged (%1)")
                              .arg(parsed.error != QJsonParseError::NoError ? parsed.errorString()
                                                                            : QStringLiteral("not a JSON object")),
                          placesNamedIn(bytes));
    const QJsonObject root = document.object();
    const QJsonArray entries = root.value(QStringLiteral("places")).toArray();
    const QJsonValue version = root.value(QStringLiteral("version"));
    // toInt() gives 0 for a missing key, a string or a fraction such as 1.5, so each of these is
    // refused too.
    if (version.toInt() != formatVersion || !version.isDouble())
        return unreadable(QStringLiteral("was written by another version of Brevant"),
                          entries.isEmpty() ? placesNamedIn(bytes) : int(entries.size()));
    Contents contents;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        const std::optional<QUuid> column = uuidFrom(entry.value(QStringLiteral("columnId")));
        // A place that does not read whole is left out, not guessed.
        std::optional<QUuid> lane;
        // Tells a card without a lane, which is valid, from one whose lane does not read, which is
        // left out.
        const bool laneGiven = entry.contains(QStringLiteral("swimLaneId"));
        if (laneGiven) lane = uuidFrom(entry.value(QStringLiteral("swimLaneId")));
        if (id.isEmpty() || !column || !entry.value(QStringLiteral("position")).isDouble() ||
            !entry.value(QStringLiteral("keptAt")).isDouble() || (laneGiven && !lane)) {
            ++contents.leftOut;
            continue;
        }
        const TaskPositionUpdate place{id, *column, qint64(entry.value(QStringLiteral("position")).toDouble()), lane};
        contents.places.append({place, entry.value(QStringLiteral("keptAt")).toDouble()});
    }
    return contents;
}

std::optional<QString> UnsavedPlacesFile::setAside() const {
    // An earlier file set aside may hold places nobody has looked at yet: it stays.
    const QString stem = m_path + QStringLiteral(".unreadable");
    QString aside = stem;
    // exists() follows links and is false for a dangling one, so links are tested separately.
    // Names run ".unreadable", ".unreadable-2", ".unreadable-3".
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    // QFile::rename does not overwrite, so a file that takes the name after the loop is kept and
    // the move fails.
    if (!QFile::rename(m_path, aside)) return std::nullopt;
    return aside;
}

bool UnsavedPlacesFile::remove() const { return QFile::remove(m_path); }
