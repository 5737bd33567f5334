/*
 * Checks the packaged desktop entry and metainfo in two ways: with the system's validators, run as
 * child processes, and by parsing both files to compare their ids. A validator test skips when its
 * tool is not installed, while the comparison needs only Qt.
 */
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {
const QString appId = QStringLiteral("net.maelbrook.apps.Brevant");

QString packagingFile(const QString& name) { return QStringLiteral(BREVANT_SOURCE_DIR "/packaging/") + name; }

struct ToolRun {
    // Stays -1 when the tool did not start, ran too long or crashed, so such a run cannot pass for
    // exit code 0.
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        r.output = QStringLiteral("did not finish: ") + p.errorString();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}
}  // namespace

TEST(DesktopFiles, DesktopEntryPassesTheValidator) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
    const ToolRun r = runTool(validator, {packagingFile(appId + ".desktop")});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.trimmed().isEmpty()) << r.output.toStdString();  // no warnings either
}

TEST(DesktopFiles, MetainfoPassesTheValidator) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty()) GTEST_SKIP() << "appstreamcli is not installed";
    // Without network access the result does not depend on a connection or on remote pages.
    const ToolRun r = runTool(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                      packagingFile(appId + ".metainfo.xml")});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Searching the output makes a warning fail the test whatever exit code comes with it.
    EXPECT_FALSE(r.output.contains(QStringLiteral("W: "))) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QStringLiteral("E: "))) << r.output.toStdString();
}

TEST(DesktopFiles, EntryAndMetainfoAgreeOnTheAppId) {
    // A missing file raises no error here; its values read as empty and fail the comparisons.
    QSettings entry(packagingFile(appId + ".desktop"), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), appId);
    EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("brevant"));

    QFile file(packagingFile(appId + ".metainfo.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString id, launchable, license;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Elements match at any depth, and a later one of the same name replaces the earlier
        // value.
        if (xml.name() == QStringLiteral("id")) id = xml.readElementText();
        else if (xml.name() == QStringLiteral("launchable")) launchable = xml.readElementText();
        else if (xml.name() == QStringLiteral("project_license")) license = xml.readElementText();
    }
    // The loop also ends at malformed XML, so this comes before the values are trusted.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(id, appId);
    EXPECT_EQ(launchable, appId + ".desktop");
    EXPECT_EQ(license, QStringLiteral("GPL-3.0-or-later"));
}
