/*
 * Turns a failed load of the preferences into a message box. showIfNeeded() asks the store for its
 * load problem and, when there is one, opens a box whose longer text comes from details(). Neither
 * keeps any state, so the box is all that outlives the call.
 */
#include "ui/app/PreferencesNotice.h"

#include "core/app/Announce.h"

#include <QMessageBox>

QString PreferencesNotice::details(const UserDefaults::LoadProblem& problem, const QString& path) {
    using Kind = UserDefaults::LoadProblem::Kind;
    // The path is filled in before anything is appended, so a percent sign in it is not taken for
    // a placeholder of the later texts.
    QString text = QStringLiteral("The preferences file %1 ").arg(path);
    // A damaged file with the parser message "bad token" gives "could not be read: bad token.";
    // otherwise the problem text has to complete the sentence begun above, without its own full
    // stop.
    if (problem.kind == Kind::damaged && !problem.parserMessage.isEmpty())
        text += QStringLiteral("could not be read: %1.").arg(problem.parserMessage);
    else
        text += problem.problem + QLatin1Char('.');
    if (!problem.keptAs.isEmpty()) {
        text += QStringLiteral("\n\nIt was kept as %1, so you can correct it and put it back while Brevant is "
                               "not running. New settings are saved in a new file.")
                    .arg(problem.keptAs);
    } else {
        text += QStringLiteral("\n\nIt was left as it is. Settings you change now are not saved until it is "
                               "replaced by a regular preferences file or removed.");
    }
    return text;
}

QMessageBox* PreferencesNotice::showIfNeeded(const UserDefaults& defaults, QWidget* parent) {
    const std::optional<UserDefaults::LoadProblem>& problem = defaults.loadProblem();
    if (!problem) return nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, title,
                                QStringLiteral("Brevant could not read its preferences and started with the "
                                               "default settings."),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("preferencesNotice"));
    box->setInformativeText(details(*problem, defaults.filePath()));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box deletes itself once closed, and open() returns at once, so the pointer answered is
    // good only until the user dismisses the box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}
