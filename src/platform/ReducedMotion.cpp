/*
 * Works out whether the desktop asks for less motion and signals when that changes. Under Plasma
 * the animation factor in kdeglobals decides; without one, or on another desktop, the
 * Gtk/EnableAnimations entry of the X settings manager does. The constructor sets up both watches
 * and then takes the first value. Later file or X events lead to refresh(), which reads again and
 * emits changed() only if the answer differs. With no source to ask, motion is not reduced.
 */
#include "platform/ReducedMotion.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QtEndian>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// sizeof counts the closing zero, so the name compared below is sizeof(entryName) - 1 = 20 bytes
// long.
constexpr char entryName[] = "Gtk/EnableAnimations";

// Owns a reply that xcb allocated with malloc, hence free rather than delete. It may hold null, so
// test it before using the arrow. Copying is barred because two owners would free the same reply
// twice.
template <typename T>
struct Freed {
    T* p;
    explicit Freed(T* reply) : p(reply) {}
    ~Freed() { std::free(p); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// The 0 asks the server to create the name if it is new, so the selection can be asked about even
// before a settings manager has run. A failed request gives XCB_NONE.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name) {
    Freed reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

struct Names {
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t settings = XCB_NONE;
};

// The selection name carries the screen number: screen 0 gives _XSETTINGS_S0.
Names namesFor(xcb_connection_t* c, int screen) {
    return {atom(c, "_XSETTINGS_S" + QByteArray::number(screen)), atom(c, "_XSETTINGS_SETTINGS")};
}

xcb_window_t settingsOwner(xcb_connection_t* c, const Names& names) {
    if (names.selection == XCB_NONE) return XCB_NONE;
    Freed reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, names.selection), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

std::optional<bool> readOwner(xcb_connection_t* c, const Names& names, xcb_window_t owner) {
    if (owner == XCB_NONE || names.settings == XCB_NONE) return std::nullopt;
    // A desktop's settings are a few kilobytes; a megabyte bounds a broken owner.
    Freed reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner, names.settings, names.settings, 0, 256 * 1024), nullptr));
    // Any other format is not a plain byte string, which the parser needs.
    if (!reply || reply->format != 8) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.p));
    return ReducedMotion::enableAnimationsIn(QByteArray(data, xcb_get_property_value_length(reply.p)));
}

xcb_screen_t* screenOf(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem > 0; ++i) xcb_screen_next(&it);
    // A number past the last screen gives null.
    return it.rem > 0 ? it.data : nullptr;
}

bool isPlasma() {
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    return desktops.contains("KDE");
}

QStringList kdeGlobalsFiles() {
    // The user's file first: the first folder that sets the key wins.
    return QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
}

}  // namespace

// The X server's settings, on a connection of this reader's own: the
// manager's window tells each change of its property, and the root window
// tells when a new manager takes over.
struct ReducedMotion::XWatch {
    xcb_connection_t* c = nullptr;
    int screen = 0;
    Names names;
    xcb_window_t owner = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    ~XWatch() {
        // The notifier watches the connection's descriptor, which disconnecting closes, so it has
        // to go first.
        notifier.reset();
        if (c) xcb_disconnect(c);
    }
    // Looks up the current manager and asks for its window's events. It selects them before the
    // caller reads the property, so a change made after that read still brings an event. Without a
    // manager the owner is XCB_NONE, and reading then gives no value.
    void followOwner() {
        owner = settingsOwner(c, names);
        if (owner != XCB_NONE) {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, owner, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_flush(c);
    }
};

// The display is chosen once, at the first call, so the application must already exist by then.
// The instance is never deleted.
ReducedMotion& ReducedMotion::shared() {
    // Only a program on an X display reads that display's settings (an
    // offscreen or Wayland program may still have $DISPLAY set).
    static ReducedMotion* instance =
        new ReducedMotion(QGuiApplication::platformName() == QLatin1String("xcb") ? qgetenv("DISPLAY") : QByteArray());
    return *instance;
}

// The X watch must stand before the first read, which uses its connection. This first value is
// stored without a signal.
ReducedMotion::ReducedMotion(const QByteArray& xDisplay, QObject* parent) : QObject(parent), m_display(xDisplay) {
    watchKdeGlobals();
    watchXSettings();
    m_on = read();
}

ReducedMotion::~ReducedMotion() = default;

void ReducedMotion::refresh() {
    const bool on = read();
    if (on == m_on) return;
    m_on = on;
    emit changed(on);
}

bool ReducedMotion::read() const {
    if (isPlasma())
        if (const std::optional<double> factor = kdeAnimationDurationFactor()) return *factor <= 0.0;
    // Only an explicit "off" reduces motion; a missing or unreadable setting counts as animations
    // on.
    std::optional<bool> enabled;
    if (m_x) enabled = readOwner(m_x->c, m_x->names, m_x->owner);
    return enabled.has_value() && !*enabled;
}

// Walks the raw settings property entry by entry, as entries vary in length and the wanted one may
// be anywhere. Each length is checked before the bytes behind it are read, and data that ends
// early gives no value. With the wanted entry first, its name starts at 16 and its value at 16 +
// 20 + 4 = 40, so 44 bytes suffice.
std::optional<bool> ReducedMotion::enableAnimationsIn(const QByteArray& settings) {
    const auto* bytes = reinterpret_cast<const uchar*>(settings.constData());
    const qsizetype size = settings.size();
    if (size < 12) return std::nullopt;
    const bool bigEndian = bytes[0] == 1;
    const auto card16 = [&](qsizetype at) { return bigEndian ? qFromBigEndian<quint16>(bytes + at) : qFromLittleEndian<quint16>(bytes + at); };
    const auto card32 = [&](qsizetype at) { return bigEndian ? qFromBigEndian<quint32>(bytes + at) : qFromLittleEndian<quint32>(bytes + at); };
    // Rounds up to a multiple of four: 20 stays 20, 21 becomes 24.
    const auto padded = [](qsizetype n) { return (n + 3) & ~qsizetype(3); };
    const quint32 count = card32(8);
    qsizetype at = 12;
    for (quint32 i = 0; i < count; ++i) {
        if (size - at < 4) return std::nullopt;
        const uchar type = bytes[at];
        const qsizetype nameLength = card16(at + 2);
        const qsizetype nameAt = at + 4;
        at = nameAt + padded(nameLength) + 4;  // the name, then the serial of its last change
        if (at > size) return std::nullopt;
        const bool wanted = nameLength == qsizetype(sizeof(entryName) - 1) &&
                            std::memcmp(bytes + nameAt, entryName, sizeof(entryName) - 1) == 0;
        switch (type) {
        case 0:  // an integer
            if (size - at < 4) return std::nullopt;
            if (wanted) return qint32(card32(at)) != 0;
            at += 4;
            break;
        case 1:  // a string
            if (size - at < 4) return std::nullopt;
            at += 4 + padded(card32(at));
            break;
        case 2:  // a colour
            // No check is needed here: if this steps past the end, size - at is negative and the
            // next round stops.
            at += 8;
            break;
        // The length of an unknown type is unknown too, so the entries after it cannot be found.
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// A single read on a short-lived connection, without any watch. An empty name lets xcb use
// $DISPLAY.
std::optional<bool> ReducedMotion::xsettingsEnableAnimations(const QByteArray& displayName) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screen);
    std::optional<bool> enabled;
    if (!xcb_connection_has_error(c)) {
        const Names names = namesFor(c, screen);
        enabled = readOwner(c, names, settingsOwner(c, names));
    }
    // xcb_connect returns an object even when it fails, and that has to be released as well.
    xcb_disconnect(c);
    return enabled;
}

std::optional<double> ReducedMotion::kdeAnimationDurationFactor() {
    for (const QString& file : kdeGlobalsFiles()) {
        const QSettings globals(file, QSettings::IniFormat);
        bool ok = false;
        const double factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
        // A file without the key, or with a value that is no number, leaves ok false and the next
        // file is tried.
        if (ok) return factor;
    }
    return std::nullopt;
}

void ReducedMotion::watchKdeGlobals() {
    if (!isPlasma()) return;
    m_files = new QFileSystemWatcher(this);
    // Plasma replaces the file whole: its folder tells that it came back.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (QFileInfo(folder).isDir()) m_files->addPath(folder);
    const QStringList files = kdeGlobalsFiles();
    if (!files.isEmpty()) m_files->addPaths(files);
    const auto again = [this] {
        // The watcher drops a file that is removed or replaced, so each event adds the present
        // files again; without that, only the first replacement would be seen.
        const QStringList now = kdeGlobalsFiles();
        for (const QString& file : now)
            if (!m_files->files().contains(file)) m_files->addPath(file);
        refresh();
    };
    connect(m_files, &QFileSystemWatcher::fileChanged, this, again);
    connect(m_files, &QFileSystemWatcher::directoryChanged, this, again);
}

void ReducedMotion::watchXSettings() {
    if (m_display.isEmpty()) return;
    auto watch = std::make_unique<XWatch>();
    watch->c = xcb_connect(m_display.constData(), &watch->screen);
    xcb_screen_t* screen = xcb_connection_has_error(watch->c) ? nullptr : screenOf(watch->c, watch->screen);
    // Leaving here destroys the local watch, which disconnects; m_x stays unset and read() goes
    // without X settings.
    if (!screen) return;
    watch->names = namesFor(watch->c, watch->screen);
    // A new settings manager announces itself to the root window.
    const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(watch->c, screen->root, XCB_CW_EVENT_MASK, &rootMask);
    watch->followOwner();
    watch->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(watch->c), QSocketNotifier::Read);
    connect(watch->notifier.get(), &QSocketNotifier::activated, this, [this] {
        bool again = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->c)) {
            // The top bit marks an event sent by another client, as a manager's announcement is:
            // 161 & 0x7f = 33, XCB_CLIENT_MESSAGE.
            const uint8_t type = event->response_type & 0x7f;
            again = again || type == XCB_PROPERTY_NOTIFY || type == XCB_DESTROY_NOTIFY || type == XCB_CLIENT_MESSAGE;
            std::free(event);
        }
        if (xcb_connection_has_error(m_x->c)) {
            // The server went away: nothing more to follow.
            m_x->notifier->setEnabled(false);
            return;
        }
        if (!again) return;
        // The owner may have changed or gone, so it is looked up again before refresh() reads from
        // it.
        m_x->followOwner();
        refresh();
    });
    // The handler above uses m_x, not the local pointer. It runs from the event loop, so not
    // before this assignment.
    m_x = std::move(watch);
}
