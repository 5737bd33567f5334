#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QFileSystemWatcher;
class QSocketNotifier;

// Whether the desktop asks applications to keep still, as Linux desktops
// say it: GNOME and the other GTK desktops through the XSETTINGS entry
// "Gtk/EnableAnimations" (0: no animations), which their settings daemons
// publish on the X server; KDE Plasma through "AnimationDurationFactor" in
// the [KDE] group of kdeglobals (0: animations take no time). A Plasma
// session reads kdeglobals first; elsewhere, or without the key, the X
// server's settings count. Neither answering means animations stay on.
//
// Both sources are watched: a change in the desktop's settings is followed
// at once (changed()).
class ReducedMotion : public QObject {
    Q_OBJECT
public:
    // The application's own: it reads the X display the application shows on.
    static ReducedMotion& shared();
    // A reader of the X server `xDisplay` ($DISPLAY form; empty: none) and kdeglobals.
    explicit ReducedMotion(const QByteArray& xDisplay, QObject* parent = nullptr);
    ~ReducedMotion() override;

    bool isOn() const { return m_on; }
    // Reads both sources again; changed() when the answer differs.
    void refresh();

    // "Gtk/EnableAnimations" in an _XSETTINGS_SETTINGS property's bytes;
    // none when the property is malformed or lacks the entry.
    static std::optional<bool> enableAnimationsIn(const QByteArray& settings);
    // The entry as the X server `displayName` ($DISPLAY form) holds it for
    // its default screen; none when no settings manager runs there.
    static std::optional<bool> xsettingsEnableAnimations(const QByteArray& displayName);
    // KDE's animation speed factor in the kdeglobals files of the XDG
    // configuration folders (the user's first); none when no file sets it.
    static std::optional<double> kdeAnimationDurationFactor();

signals:
    void changed(bool on);

private:
    void watchKdeGlobals();
    void watchXSettings();
    bool read() const;

    bool m_on = false;
    QByteArray m_display;
    QFileSystemWatcher* m_files = nullptr;
    struct XWatch;
    std::unique_ptr<XWatch> m_x;
};
