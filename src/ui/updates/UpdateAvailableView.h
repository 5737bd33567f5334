#pragma once

#include "core/updates/SemVerVersion.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QPushButton;

// "Update Available": both versions, the release notes (only for an http(s)
// address), "Not Now" and "Open Website".
class UpdateAvailableView : public QWidget {
    Q_OBJECT
public:
    UpdateAvailableView(const SemVerVersion& currentVersion, const SemVerVersion& latestVersion,
                        const std::optional<QUrl>& notesUrl, QWidget* parent = nullptr);

    QPushButton* releaseNotesButton() const { return m_notes; }  // nullptr without notes
    QPushButton* notNowButton() const { return m_notNow; }
    QPushButton* openWebsiteButton() const { return m_openWebsite; }

    // "1.4.0 (build 57)"
    static QString versionText(const SemVerVersion& version);

signals:
    void openWebsiteRequested();
    void viewReleaseNotesRequested();
    void dismissRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyProminentStyle();

    QPushButton* m_notes = nullptr;
    QPushButton* m_notNow = nullptr;
    QPushButton* m_openWebsite = nullptr;
};
