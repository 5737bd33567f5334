#pragma once

#include "core/updates/SemVerVersion.h"
#include "core/updates/UpdateCheck.h"
#include "core/updates/UpdateError.h"

#include <QUrl>

#include <optional>

// Where the outcomes of an update check are shown. The application installs
// its dialogs; until then the failure toast is shown and the other outcomes
// are only logged.
class UpdateDialogPresenter {
public:
    virtual ~UpdateDialogPresenter() = default;
    virtual void showCheckingProgress() = 0;
    // The manual check the progress window just shown stands for: its Cancel
    // stops that check, whose result is then dropped.
    virtual void trackCheck(const UpdateCheck& check) { (void)check; }
    virtual void showUpToDateAlert() = 0;
    virtual void showUpdateAvailableAlert(const SemVerVersion& current, const SemVerVersion& latest,
                                          const std::optional<QUrl>& notesUrl) = 0;
    // The warning toast "Sorry, couldn't check for updates - please try later".
    virtual void showErrorToast(const UpdateError& error) = 0;
};
