#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <memory>

// A module of ours (sounds, the update check's transport), loaded with
// QLibrary from the first of several places that holds a usable one: a
// module exports a function with C linkage that answers its interface's
// version, and its entry.
struct ModuleLibrary {
    std::unique_ptr<QLibrary> library;
    QFunctionPointer entry = nullptr;

    // The first of `paths` that loads and whose `interfaceSymbol` answers
    // `interfaceVersion`, with its `entrySymbol`; none, with `problem` saying
    // why for each place tried (or that none holds `fileName`), when no place
    // does. `kind` names the module in those words ("sound module").
    // Where a module is looked for, in order: beside the program (a build
    // tree), then in lib/brevant beside the program's bin folder (installed).
    static QStringList placesOf(const char* fileName);

    static ModuleLibrary load(const QStringList& paths, const char* fileName, const char* interfaceSymbol,
                              int interfaceVersion, const char* entrySymbol, const QString& kind,
                              QString* problem);
};
