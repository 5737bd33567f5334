#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where the app's sound effects are: short WAV files in the resources
// (":/sounds/<name>.wav": "column-move", "swimlane-move", "completion",
// "whoosh"). Tests can point the lookup at a folder of their own, e.g. one
// that lacks a sound.
class SoundResources {
public:
    static QString extension() { return QStringLiteral("wav"); }
    // "<name>.wav"
    static QString fileName(const QString& name) { return name + '.' + extension(); }
    // The sound's URL (qrc: or file:), or an empty URL when there is no such sound.
    static QUrl url(const QString& name);
    static bool exists(const QString& name);
    // Names of the sounds available, sorted.
    static QStringList names();

    static void setSearchPath(const QString& folder);  // empty = the resources
    static QString searchPath();
};
