#pragma once

#include "platform/UserDefaults.h"

#include <QString>

class QMessageBox;
class QWidget;

// Tells the user, over the main window, that the preferences file was not
// read at start: what was wrong with it, where a damaged one was kept, and
// that the app runs on default settings.
class PreferencesNotice {
public:
    static inline const QString title = QStringLiteral("Preferences Not Read");

    // The explanation shown under the headline, for a file at `path`.
    static QString details(const UserDefaults::LoadProblem& problem, const QString& path);

    // Opens the notice window-modally over `parent` when the store reports a
    // problem; answers the box, or null when there is nothing to tell.
    static QMessageBox* showIfNeeded(const UserDefaults& defaults, QWidget* parent);
};
