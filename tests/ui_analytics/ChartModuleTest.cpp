#include "support/MessageCapture.h"
#include "ui/common/ChartModule.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every file the program may find where it looks for the chart module that
// is not a usable one is passed over, and the reason for each one is given.
TEST(ChartModuleLoad, AFileThatIsNoUsableModuleIsPassedOverAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing/brevant-charts.so"));
    const QString text = dir.filePath(QStringLiteral("brevant-charts.so"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    // Real libraries, but of no charts, or of charts of another interface.
    const QString sounds = QStringLiteral(BREVANT_BINARY_DIR "/src/brevant-sounds.so");
    const QString other = QStringLiteral(BREVANT_BINARY_DIR "/tests/other-chart-module.so");
    ASSERT_TRUE(QFile::exists(sounds));
    ASSERT_TRUE(QFile::exists(other));

    struct Case {
        QStringList paths;
        QStringList reasons;
    };
    const QList<Case> cases = {
        {{}, {QStringLiteral("brevant-charts.so was not found in ")}},
        {{missing, dir.filePath(QStringLiteral("lib/brevant-charts.so"))},
         {QStringLiteral("brevant-charts.so was not found in ") + missing + QStringLiteral(", ") +
          dir.filePath(QStringLiteral("lib/brevant-charts.so"))}},
        {{text}, {text}},
        {{sounds}, {sounds + QStringLiteral(" is not a chart module of this version of Brevant")}},
        {{missing, other, text},
         {other + QStringLiteral(" is not a chart module of this version of Brevant"), QStringLiteral("; "), text}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.join(QStringLiteral(", ")).toStdString());
        QString problem;
        EXPECT_EQ(ChartModule::load(c.paths, &problem), nullptr);
        qsizetype from = 0;
        for (const QString& reason : c.reasons) {
            const qsizetype at = problem.indexOf(reason, from);
            EXPECT_GE(at, 0) << problem.toStdString() << " lacks, in order: " << reason.toStdString();
            if (at >= 0) from = at + reason.size();
        }
    }
}
