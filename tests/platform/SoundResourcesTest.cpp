/*
 * Checks the bundled sounds from two sides: what SoundResources answers for a name, and the bytes
 * of the WAV files, which a small chunk parser reads from the Qt resource path. The search path is
 * static state shared by the whole process, so the second test, which points it at a temporary
 * folder, sets it back to an empty string before it ends.
 */
#include "support/TestEnvironment.h"
#include "platform/SoundResources.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
struct WavInfo {
    // True only if the data chunk, at its stated size, lies wholly inside the file; the other
    // fields can be filled while this is still false.
    bool ok = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    double seconds = 0;
};

// Reads the RIFF header of a PCM WAV file.
WavInfo readWav(const QString& path) {
    WavInfo info;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return info;
    const QByteArray d = f.readAll();
    if (d.size() < 44 || !d.startsWith("RIFF") || d.mid(8, 4) != "WAVE") return info;
    int pos = 12;
    int byteRate = 0;
    // Chunks start after the 12-byte RIFF/WAVE header, each with a 4-byte id and a 4-byte
    // little-endian size, so unknown ones can be stepped over.
    while (pos + 8 <= d.size()) {
        const QByteArray id = d.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(d.constData() + pos + 4);
        if (id == "fmt ") {
            if (qFromLittleEndian<quint16>(d.constData() + pos + 8) != 1) return info;  // PCM only
            info.channels = qFromLittleEndian<quint16>(d.constData() + pos + 10);
            info.rate = int(qFromLittleEndian<quint32>(d.constData() + pos + 12));
            byteRate = int(qFromLittleEndian<quint32>(d.constData() + pos + 16));
            info.bits = qFromLittleEndian<quint16>(d.constData() + pos + 22);
        } else if (id == "data" && byteRate > 0) {
            // 44100 data bytes at 88200 bytes a second give 0.5 s. A data chunk that comes before
            // the format chunk is skipped, since the rate is still 0.
            info.seconds = double(size) / byteRate;
            info.ok = pos + 8 + qint64(size) <= d.size();
            return info;
        }
        // Chunk bodies are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        pos += 8 + int(size) + (size & 1);
    }
    return info;
}
}  // namespace

TEST(SoundResources, TheFourSoundsAreShortPcmWavFiles) {
    for (const char* name : {"column-move", "swimlane-move", "completion", "whoosh"}) {
        const QString n = QString::fromLatin1(name);
        ASSERT_TRUE(SoundResources::exists(n)) << name;
        const QUrl url = SoundResources::url(n);
        EXPECT_EQ(url.scheme(), QStringLiteral("qrc"));
        EXPECT_EQ(SoundResources::fileName(n), n + ".wav");
        const WavInfo wav = readWav(":/sounds/" + n + ".wav");
        EXPECT_TRUE(wav.ok) << name;
        EXPECT_EQ(wav.bits, 16);
        EXPECT_GT(wav.seconds, 0.05) << name;
        EXPECT_LT(wav.seconds, 1.0) << name;
    }
    EXPECT_EQ(SoundResources::names(),
              QStringList({"column-move", "completion", "error", "swimlane-move", "whoosh"}));
}

TEST(SoundResources, AFolderWithoutASoundAnswersNothingForIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(":/sounds/completion.wav", dir.path() + "/completion.wav"));
    SoundResources::setSearchPath(dir.path());
    EXPECT_TRUE(SoundResources::exists("completion"));
    EXPECT_EQ(SoundResources::url("completion"), QUrl::fromLocalFile(dir.path() + "/completion.wav"));
    EXPECT_FALSE(SoundResources::exists("whoosh"));
    EXPECT_TRUE(SoundResources::url("whoosh").isEmpty());
    EXPECT_EQ(SoundResources::names(), QStringList{"completion"});
    SoundResources::setSearchPath(QString());
    EXPECT_TRUE(SoundResources::exists("whoosh"));
}
