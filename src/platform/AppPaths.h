#pragma once

#include <QString>

// Where Brevant keeps its files: the XDG data, cache and config folders.
// Tests redirect all three to temporary folders with overrideRoots().
class AppPaths {
public:
    static QString dataHome();    // XDG data (~/.local/share)
    static QString cacheHome();   // XDG cache (~/.cache)
    static QString configHome();  // XDG config (~/.config)

    // <data>/Brevant, created on demand.
    static QString appDataDir();
    // <config>/Brevant/Brevant.json
    static QString preferencesFile();

    static void overrideRoots(const QString& data, const QString& cache, const QString& config);
    static void clearOverrides();

    // Creates the folder (and parents); answers whether it exists afterwards.
    static bool ensureDir(const QString& path);
};
