#pragma once

#include <QPalette>

// The dark palette that screenshot tests pair with the style's standard one,
// so every screen is looked at on both a light and a dark background.
QPalette darkScreenshotPalette();

#include <QString>

// A screenshot test's session: the folder named by BREVANT_SCREENSHOT_DIR
// (none: the test writes nothing and is skipped) and the Fusion style, with
// the application's style and palette put back at the end.
class ScreenshotSession {
public:
    ScreenshotSession();
    ~ScreenshotSession();
    ScreenshotSession(const ScreenshotSession&) = delete;
    ScreenshotSession& operator=(const ScreenshotSession&) = delete;

    bool isActive() const { return !m_dir.isEmpty(); }
    // The dark palette or the style's standard one, for the whole application.
    void usePalette(bool dark) const;
    // "<dir>/<name>-light.png" or "<dir>/<name>-dark.png".
    QString path(const QString& name, bool dark) const;

private:
    QString m_dir;
    QString m_style;
    QPalette m_palette;
};
