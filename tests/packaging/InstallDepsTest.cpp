// Every Debian package the build's configure step relied on must be installed
// by scripts/install-deps: named there, or reached from a named package
// through Depends/Pre-Depends alone (install-deps installs without
// recommendations, so a package reached only through Recommends is missing
// on a fresh machine).
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString installScript = QStringLiteral(BREVANT_SOURCE_DIR "/scripts/install-deps");
const QString buildDir = QStringLiteral(BREVANT_BINARY_DIR);

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString withoutArch(QString name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) name.truncate(colon);
    return name;
}

// The words of the PACKAGES=( ... ) array of an install script.
QStringList installList(const QString& script) {
    const QRegularExpression array(QStringLiteral("PACKAGES=\\(([^)]*)\\)"));
    const QRegularExpressionMatch m = array.match(readText(script));
    if (!m.hasMatch()) return {};
    QStringList words;
    for (const QString& line : m.captured(1).split(QLatin1Char('\n'))) {
        const QString code = line.section(QLatin1Char('#'), 0, 0);
        words += code.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    return words;
}

// The files the configure step used: the config file of every CMake package
// found (each *_DIR entry of the cache holding a *Config.cmake or
// *-config.cmake), and every library found that the build links. Include
// folders such as /usr/include are shared by many packages and name no file,
// so they are left to the library found with them.
QStringList usedFiles(const QString& build) {
    const QString cache = readText(build + QStringLiteral("/CMakeCache.txt"));
    QString linkLines = readText(build + QStringLiteral("/build.ninja"));
    if (linkLines.isEmpty()) {
        QDirIterator it(build, {QStringLiteral("link.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) linkLines += readText(it.next());
    }
    const QRegularExpression entry(QStringLiteral("^([A-Za-z0-9_.+-]+):(PATH|FILEPATH)=(/.*)$"),
                                   QRegularExpression::MultilineOption);
    QStringList files;
    for (auto it = entry.globalMatch(cache); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1), value = m.captured(3).trimmed();
        if (m.captured(2) == QLatin1String("PATH") && name.endsWith(QLatin1String("_DIR"))) {
            const QString package = name.chopped(4);
            for (const QString& config : {package + QStringLiteral("Config.cmake"),
                                          package.toLower() + QStringLiteral("-config.cmake")}) {
                const QString file = value + QLatin1Char('/') + config;
                if (QFileInfo(file).isFile()) {
                    files.append(file);
                    break;
                }
            }
        } else if (m.captured(2) == QLatin1String("FILEPATH") && QFileInfo(value).isFile() &&
                   (name.contains(QLatin1String("_LIBRARY")) || name.startsWith(QLatin1String("pkgcfg_lib_"))) &&
                   linkLines.contains(value)) {
            files.append(value);
        }
    }
    return files;
}

// The packages owning each file, asked of dpkg in one go. The merged /usr
// and symbolic links mean dpkg may know a file under another name.
QHash<QString, QStringList> owners(const QStringList& files) {
    QHash<QString, QStringList> aliases;  // name dpkg may know -> files
    for (const QString& file : files) {
        QStringList names{file, QFileInfo(file).canonicalFilePath()};
        for (const QString& n : QStringList(names)) {
            if (n.startsWith(QLatin1String("/usr/lib/"))) names.append(n.mid(4));
            else if (n.startsWith(QLatin1String("/lib/"))) names.append(QStringLiteral("/usr") + n);
        }
        names.removeDuplicates();
        for (const QString& n : names) aliases[n].append(file);
    }
    QProcess p;
    p.start(QStringLiteral("dpkg-query"), QStringList{QStringLiteral("-S")} + aliases.keys());
    p.waitForFinished(120000);  // fails when some name is unknown; the rest is answered
    QHash<QString, QStringList> result;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("diversion"))) continue;
        const qsizetype split = line.indexOf(QStringLiteral(": /"));
        if (split < 0) continue;
        const QString path = line.mid(split + 2).trimmed();
        for (const QString& file : aliases.value(path))
            for (const QString& package : line.left(split).split(QStringLiteral(", ")))
                result[file].append(withoutArch(package.trimmed()));
    }
    return result;
}

struct Closure {
    QSet<QString> packages;
    QStringList unknown;  // named packages apt-cache does not know
};

// The named packages and everything they need through Depends and
// Pre-Depends, never Recommends or Suggests. Of alternatives only the first
// counts (the one apt installs); a virtual package counts as its providers.
Closure dependencyClosure(const QStringList& named) {
    // One recursive query gives every reachable package's own dependencies;
    // the walk below then follows only those that count.
    QProcess p;
    p.start(QStringLiteral("apt-cache"),
            QStringList{QStringLiteral("depends"), QStringLiteral("--recurse"), QStringLiteral("--no-recommends"),
                        QStringLiteral("--no-suggests"), QStringLiteral("--no-conflicts"), QStringLiteral("--no-breaks"),
                        QStringLiteral("--no-replaces"), QStringLiteral("--no-enhances")} +
                named);
    p.waitForFinished(120000);
    QHash<QString, QStringList> needs;  // package -> the packages it brings
    QString current;
    bool inAlternatives = false;  // after a "|Depends" line: later alternatives do not count
    bool takeProviders = false;   // after a virtual dependency: its providers count
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char(' '))) {
            current = withoutArch(line.trimmed().remove(QLatin1Char('<')).remove(QLatin1Char('>')));
            needs[current];
            inAlternatives = takeProviders = false;
            continue;
        }
        const QString trimmed = line.trimmed();
        if (line.startsWith(QLatin1String("    "))) {
            if (takeProviders) needs[current].append(withoutArch(trimmed));
            continue;
        }
        const bool alternative = trimmed.startsWith(QLatin1Char('|'));
        const QString field = trimmed.mid(alternative ? 1 : 0).section(QLatin1Char(':'), 0, 0);
        takeProviders = false;
        if (field != QLatin1String("Depends") && field != QLatin1String("PreDepends")) continue;
        const QString target = trimmed.section(QStringLiteral(": "), 1).trimmed();
        const bool counts = !inAlternatives;
        inAlternatives = alternative;
        if (!counts) continue;
        if (target.startsWith(QLatin1Char('<')))
            takeProviders = true;
        else
            needs[current].append(withoutArch(target));
    }
    Closure closure;
    QStringList wave;
    for (const QString& name : named) {
        if (!needs.contains(name)) closure.unknown.append(name);
        closure.packages.insert(name);
        wave.append(name);
    }
    while (!wave.isEmpty()) {
        const QString package = wave.takeLast();
        for (const QString& needed : needs.value(package))
            if (!closure.packages.contains(needed)) {
                closure.packages.insert(needed);
                wave.append(needed);
            }
    }
    return closure;
}

struct Check {
    QString skipReason;  // the check could not run here
    QStringList gaps;    // "file (package)" for each file no listed package brings
    int filesChecked = 0;
};

Check checkInstallList(const QString& script, const QString& build) {
    Check check;
    for (const char* tool : {"dpkg-query", "apt-cache"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            check.skipReason = QStringLiteral("%1 is not installed: not a Debian system").arg(QLatin1String(tool));
            return check;
        }
    const QStringList named = installList(script);
    if (named.isEmpty()) {
        check.skipReason = QStringLiteral("no PACKAGES=( ... ) list in ") + script;
        return check;
    }
    const QStringList files = usedFiles(build);
    if (files.isEmpty()) {
        check.skipReason = QStringLiteral("no configured build in ") + build;
        return check;
    }
    const Closure closure = dependencyClosure(named);
    if (!closure.unknown.isEmpty()) {
        check.skipReason = QStringLiteral("apt-cache knows nothing of %1: its package lists are missing or stale "
                                          "(run apt-get update)")
                               .arg(closure.unknown.join(QStringLiteral(", ")));
        return check;
    }
    const QHash<QString, QStringList> owned = owners(files);
    for (const QString& file : files) {
        ++check.filesChecked;
        const QStringList packages = owned.value(file);
        if (packages.isEmpty()) {
            check.gaps.append(file + QStringLiteral(" (no Debian package owns it)"));
            continue;
        }
        if (std::none_of(packages.cbegin(), packages.cend(), [&](const QString& p) { return closure.packages.contains(p); }))
            check.gaps.append(file + QStringLiteral(" (") + packages.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    return check;
}

// A copy of the install script without one package.
QString scriptWithout(const QTemporaryDir& dir, const QString& package) {
    QString text = readText(installScript);
    text.replace(QRegularExpression(QStringLiteral("(?<=\\s)") + QRegularExpression::escape(package) +
                                    QStringLiteral("(?=\\s)")),
                 QString());
    const QString path = dir.filePath(QStringLiteral("install-deps"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
    return path;
}

}  // namespace

TEST(InstallDeps, BringsEveryPackageTheConfigureUsed) {
    const Check check = checkInstallList(installScript, buildDir);
    if (!check.skipReason.isEmpty()) GTEST_SKIP() << check.skipReason.toStdString();
    EXPECT_GT(check.filesChecked, 10);
    EXPECT_TRUE(check.gaps.isEmpty()) << "not installed by scripts/install-deps:\n"
                                      << check.gaps.join(QLatin1Char('\n')).toStdString();
}

// The gap this check exists for: Qt Charts' CMake package needs Qt6OpenGL,
// which qt6-base-dev only recommends.
TEST(InstallDeps, CatchesAPackageReachedOnlyThroughARecommendation) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = scriptWithout(dir, QStringLiteral("libqt6opengl6-dev"));
    ASSERT_FALSE(installList(copy).contains(QStringLiteral("libqt6opengl6-dev")));
    ASSERT_EQ(installList(copy).size() + 1, installList(installScript).size());
    const Check check = checkInstallList(copy, buildDir);
    if (!check.skipReason.isEmpty()) GTEST_SKIP() << check.skipReason.toStdString();
    const QString gaps = check.gaps.join(QLatin1Char('\n'));
    EXPECT_TRUE(gaps.contains(QStringLiteral("Qt6OpenGLConfig.cmake (libqt6opengl6-dev)"))) << gaps.toStdString();
    std::cout << "Without libqt6opengl6-dev:\n" << gaps.toStdString() << "\n";
}
