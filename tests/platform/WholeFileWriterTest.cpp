// Files written whole or not at all: a full disk, a size limit or something
// that is not a file at the path leaves the old file as it was and says why.

#include "platform/WholeFileWriter.h"
#include "support/FileSizeLimit.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What the folder holds besides the filler files of a full disk.
QStringList entriesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& name) { return name.startsWith(QLatin1String("filler-")); });
    return names;
}

}  // namespace

// A disk with no room left: small contents (which a buffered writer holds
// until it closes the file) and large ones fail alike, and the old file is
// the one that stays.
TEST(WholeFileWriter, AFullDiskKeepsTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("disk"));
    for (const qsizetype size : {qsizetype(300), qsizetype(64 * 1024)}) {
        SCOPED_TRACE(size);
        FullDisk full(folder, FullDisk::Out::ofSpace, FullDisk::When::later);
        if (!full.mounted()) GTEST_SKIP() << "a full disk needs a tmpfs mount, which this user may not make";
        const QString path = folder + QStringLiteral("/prefs.json");
        put(path, "{\"old\": true}\n");
        full.fill();

        QString why;
        EXPECT_FALSE(WholeFileWriter::writeFile(path, QByteArray(size, 'x'), &why));
        EXPECT_EQ(why, "No space left on device");
        EXPECT_EQ(contentsOf(path), "{\"old\": true}\n");
        EXPECT_EQ(entriesOf(folder), QStringList{"prefs.json"}) << "the new file is left behind";

        // With room made the same write goes through.
        full.makeRoom();
        EXPECT_TRUE(WholeFileWriter::writeFile(path, QByteArray(size, 'x'), &why)) << why.toStdString();
        EXPECT_EQ(contentsOf(path), QByteArray(size, 'x'));
    }
}

// The second fault, which needs no mount: a file size limit (as a quota
// would set), the write failing part of the way through.
TEST(WholeFileWriter, ASizeLimitKeepsTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("places.json"));
    put(path, "old places");
    {
        const FileSizeLimit limit(4096);
        QString why;
        EXPECT_FALSE(WholeFileWriter::writeFile(path, QByteArray(10000, 'x'), &why));
        EXPECT_EQ(why, "File too large");
        // Written in parts, the first within the limit: still nothing replaced.
        WholeFileWriter file(path);
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.write(QByteArray(3000, 'a')));
        EXPECT_FALSE(file.write(QByteArray(3000, 'b')));
        EXPECT_FALSE(file.commit()) << "a commit after a failed write";
        EXPECT_EQ(file.errorString(), "File too large");
    }
    EXPECT_EQ(contentsOf(path), "old places");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"places.json"});
}

// Something else at the path is never written over, and a named pipe does
// not hold the writer up.
TEST(WholeFileWriter, NothingButARegularFileIsWrittenOver) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    const struct Case {
        QString path;
        QString told;
    } cases[] = {
        {pipe, "it is a named pipe, not a regular file"},
        {folder, "it is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        QElapsedTimer took;
        took.start();
        QString why;
        EXPECT_FALSE(WholeFileWriter::writeFile(c.path, "new", &why));
        EXPECT_LT(took.elapsed(), 5000);
        EXPECT_EQ(why, c.told);
    }
    EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/inside")));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"folder", "pipe"}));
}

// A new file gets the usual permissions, a replaced one keeps its own, a
// file for the owner's eyes only is made so; a link keeps pointing at the
// file, which gets the new contents.
TEST(WholeFileWriter, PermissionsAndLinksAreKept) {
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat status{};
        ::stat(QFile::encodeName(path).constData(), &status);
        return status.st_mode & 07777;
    };
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    EXPECT_TRUE(WholeFileWriter::writeFile(fresh, "a"));
    EXPECT_EQ(modeOf(fresh), 0644u);

    const QString kept = dir.filePath(QStringLiteral("kept"));
    put(kept, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    EXPECT_TRUE(WholeFileWriter::writeFile(kept, "new"));
    EXPECT_EQ(modeOf(kept), 0640u);

    const QString own = dir.filePath(QStringLiteral("own"));
    put(own, "old");
    EXPECT_TRUE(WholeFileWriter::writeFile(own, "new", nullptr, WholeFileWriter::Access::ownerOnly));
    EXPECT_EQ(modeOf(own), 0600u);
    ::umask(mask);

    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(kept, link));
    EXPECT_TRUE(WholeFileWriter::writeFile(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentsOf(kept), "through the link");
}
