/*
 * Finds a module on disk and hands back its loaded library together with its entry function.
 * placesOf gives the candidate paths. load tries the paths it is given in order and takes the
 * first that loads, exports both symbols and answers the expected interface version, gathering a
 * reason for each file it rejects.
 */
#include "platform/ModuleLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList ModuleLibrary::placesOf(const char* fileName) {
    const QString program = QCoreApplication::applicationDirPath();
    return {QDir(program).filePath(QLatin1String(fileName)),
            QDir::cleanPath(program + QStringLiteral("/../lib/brevant/") + QLatin1String(fileName))};
}

ModuleLibrary ModuleLibrary::load(const QStringList& paths, const char* fileName, const char* interfaceSymbol,
                                  int interfaceVersion, const char* entrySymbol, const QString& kind,
                                  QString* problem) {
    using Interface = int (*)();
    QStringList problems;
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) continue;
        auto candidate = std::make_unique<QLibrary>(path);
        if (!candidate->load()) {
            problems.append(candidate->errorString());
            continue;
        }
        const auto version = reinterpret_cast<Interface>(candidate->resolve(interfaceSymbol));
        const QFunctionPointer entry = candidate->resolve(entrySymbol);
        if (!version || !entry || version() != interfaceVersion) {
            problems.append(path + QStringLiteral(" is not a %1 of this version of Brevant").arg(kind));
            // Destroying a QLibrary does not unload the module, so a rejected one has to be
            // unloaded here.
            candidate->unload();
            continue;
        }
        // A success leaves problem untouched, even when earlier places were rejected.
        return {std::move(candidate), entry};
    }
    // Missing files are skipped without a reason, so the list is empty only when none of the paths
    // existed.
    if (problems.isEmpty())
        problems.append(
            QStringLiteral("%1 was not found in %2").arg(QLatin1String(fileName), paths.join(QStringLiteral(", "))));
    if (problem) *problem = problems.join(QStringLiteral("; "));
    return {};
}
