/*
 * Finds the chart module on disk, checks it and hands its table of functions to the screens. The
 * first call of factories() settles the answer for later calls, whether that is a table or null.
 * That answer sits in one shared state, which use() and lookIn() replace as a whole.
 */
#include "ui/common/ChartModule.h"

#include "core/services/Loggable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>

namespace {

struct ChartModuleLog : Loggable<ChartModuleLog> {};

struct InUse {
    bool decided = false;
    const ChartModule::Factories* factories = nullptr;
    // Empty: searchPaths().
    QStringList paths;
};

InUse& inUse() {
    static InUse state;
    return state;
}

}  // namespace

QStringList ChartModule::searchPaths() {
    const QString program = QCoreApplication::applicationDirPath();
    return {QDir(program).filePath(QLatin1String(fileName)),
            QDir::cleanPath(program + QStringLiteral("/../lib/brevant/") + QLatin1String(fileName))};
}

const ChartModule::Factories* ChartModule::load(const QStringList& paths, QString* problem) {
    QStringList problems;
    for (const QString& path : paths) {
        // A path without a file is no problem in itself; only when no file gave an error does the
        // message say the module was not found.
        if (!QFileInfo::exists(path)) continue;
        // Every name resolved now: a module from another build fails here,
        // with the name it lacks, rather than at its first call.
        QLibrary library(path);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load()) {
            problems.append(library.errorString());
            continue;
        }
        const auto entry = reinterpret_cast<Entry>(library.resolve(factoriesSymbol));
        const Factories* made = entry ? entry() : nullptr;
        // Only the leading version number may be read before it matches, since the rest of the
        // table could be laid out differently.
        if (!made || made->interfaceVersion != interfaceVersion) {
            problems.append(path + QStringLiteral(" is not a chart module of this version of Brevant"));
            library.unload();
            continue;
        }
        // Left loaded for the life of the program: its charts may live until then.
        return made;
    }
    if (problems.isEmpty())
        problems.append(QStringLiteral("%1 was not found in %2")
                            .arg(QLatin1String(fileName), paths.join(QStringLiteral(", "))));
    if (problem) *problem = problems.join(QStringLiteral("; "));
    return nullptr;
}

const ChartModule::Factories* ChartModule::factories() {
    InUse& state = inUse();
    if (!state.decided) {
        // Set before loading, so a failure is remembered too: later calls answer null without
        // searching or logging again.
        state.decided = true;
        QString problem;
        state.factories = load(state.paths.isEmpty() ? searchPaths() : state.paths, &problem);
        if (!state.factories) ChartModuleLog::warning(QStringLiteral("Charts are off: ") + problem);
    }
    return state.factories;
}

void ChartModule::use(const Factories* factories) {
    // The pointer is kept as it is, so the table must outlive its use. Null counts as decided and
    // turns the charts off without a search.
    inUse() = {true, factories, {}};
}

void ChartModule::lookIn(const QStringList& paths) {
    // An empty list brings back searchPaths(). A module loaded earlier is not unloaded, so charts
    // made from it keep working.
    inUse() = {false, nullptr, paths};
}

QLabel* ChartModule::unavailableNotice(QWidget* parent) {
    auto* notice = new QLabel(
        QCoreApplication::translate("ChartModule",
                                    "Charts are unavailable: their module could not be loaded. The log says why."),
        parent);
    notice->setObjectName(QStringLiteral("chartsUnavailable"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setMinimumHeight(120);
    return notice;
}
