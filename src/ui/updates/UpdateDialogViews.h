#pragma once

#include "core/updates/SemVerVersion.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QPushButton;

// The three dialog contents. Each is one centred column (300 points wide, 350
// for the update-available view, with 30 points of padding inside), as tall
// as its texts need; it shows what it is given and reports its buttons.

// "Checking for Updates...": the application's icon, a busy indicator and Cancel.
class UpdateProgressView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressView(QWidget* parent = nullptr);
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

private:
    QPushButton* m_cancel;
};

// "Brevant is Up to Date!" with OK.
class UpdateUpToDateView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateUpToDateView(QWidget* parent = nullptr);
    QPushButton* okButton() const { return m_ok; }

signals:
    void dismissRequested();

private:
    QPushButton* m_ok;
};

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
