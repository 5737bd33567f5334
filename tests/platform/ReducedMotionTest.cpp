/*
 * Checks how ReducedMotion decides whether the desktop asks for stillness, from the X server's
 * XSETTINGS property and from KDE's kdeglobals file. SettingsBytes builds the property's bytes,
 * which go either straight to the parser or through XSettingsManager onto a private Xvfb display,
 * where a ReducedMotion object reads them. The desktop tests share a fixture that clears
 * kdeglobals and the desktop variable between them. Changes reach the reader through the event
 * loop, so a test waits on the changed signal before it asks isOn() again.
 */
#include "platform/ReducedMotion.h"
#include "support/X11Clipboard.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The bytes of an _XSETTINGS_SETTINGS property, in either byte order.
class SettingsBytes {
public:
    explicit SettingsBytes(bool bigEndian = false) : m_big(bigEndian) {}
    // Adds an entry of type 0, whose value is a bare 32-bit number. Like the other entry methods
    // it raises m_count, which bytes() writes into the header, and returns the object so that
    // calls can be chained.
    SettingsBytes& integer(const QByteArray& name, qint32 value) {
        head(0, name);
        card32(quint32(value));
        ++m_count;
        return *this;
    }
    SettingsBytes& string(const QByteArray& name, const QByteArray& value) {
        head(1, name);
        card32(quint32(value.size()));
        // Pads the value with zeros to a multiple of four: the 7 bytes of "Adwaita" get one, and a
        // length of 8 gets none thanks to the outer % 4. The length written before it leaves the
        // padding out.
        m_body += value + QByteArray((4 - value.size() % 4) % 4, '\0');
        ++m_count;
        return *this;
    }
    SettingsBytes& colour(const QByteArray& name) {
        head(2, name);
        // A colour's value has a fixed size of 8 bytes, so it carries no length and needs no
        // padding.
        m_body += QByteArray(8, '\x7f');
        ++m_count;
        return *this;
    }
    // Puts a 12-byte header before the entries: the byte-order mark, three zero bytes and two
    // 32-bit numbers, the second being the entry count. The first entry's type byte therefore sits
    // at offset 12, where a test below overwrites it.
    QByteArray bytes() const {
        QByteArray out(1, m_big ? '\1' : '\0');
        out += QByteArray(3, '\0');
        QByteArray numbers(8, '\0');
        if (m_big) {
            qToBigEndian<quint32>(7, numbers.data());
            qToBigEndian<quint32>(m_count, numbers.data() + 4);
        } else {
            qToLittleEndian<quint32>(7, numbers.data());
            qToLittleEndian<quint32>(m_count, numbers.data() + 4);
        }
        return out + numbers + m_body;
    }

private:
    // Writes what the entries have in common: type, a zero byte, a 16-bit name length, the name
    // padded to four bytes, and the serial. "Net/CursorBlink" has 15 characters, so its head takes
    // 4 + 16 + 4 = 24 bytes and the whole integer entry 28.
    void head(char type, const QByteArray& name) {
        m_body += type;
        m_body += '\0';
        char length[2];
        if (m_big) qToBigEndian<quint16>(quint16(name.size()), length);
        else qToLittleEndian<quint16>(quint16(name.size()), length);
        m_body += QByteArray(length, 2);
        m_body += name + QByteArray((4 - name.size() % 4) % 4, '\0');
        card32(3);  // the serial of the entry's last change
    }
    void card32(quint32 value) {
        char b[4];
        if (m_big) qToBigEndian<quint32>(value, b);
        else qToLittleEndian<quint32>(value, b);
        m_body += QByteArray(b, 4);
    }
    bool m_big;
    quint32 m_count = 0;
    QByteArray m_body;
};

// A desktop's settings daemon: owns _XSETTINGS_S0 on its own connection,
// announces itself to the root window and publishes the property.
class XSettingsManager {
public:
    explicit XSettingsManager(const QByteArray& display) {
        m_c = xcb_connect(display.constData(), nullptr);
        // A failed connection still leaves an object that the destructor has to release with
        // xcb_disconnect().
        if (xcb_connection_has_error(m_c)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_selection = atom("_XSETTINGS_S0");
        m_settings = atom("_XSETTINGS_SETTINGS");
        // Ownership is taken before the announcement goes out, so that a client hearing the
        // message already finds the new owner when it asks for the selection.
        xcb_set_selection_owner(m_c, m_window, m_selection, XCB_CURRENT_TIME);
        // The manager's announcement, as the convention asks.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = screen->root;
        message.type = atom("MANAGER");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = m_selection;
        message.data.data32[2] = m_window;
        xcb_send_event(m_c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
        // xcb only buffers requests; without the flush the announcement could stay in this
        // process.
        xcb_flush(m_c);
    }
    // Closing the connection makes the X server destroy the window and release the selection,
    // which is how a daemon's end looks to the reader.
    ~XSettingsManager() {
        if (m_c) xcb_disconnect(m_c);
    }
    XSettingsManager(const XSettingsManager&) = delete;
    XSettingsManager& operator=(const XSettingsManager&) = delete;

    // Replaces the whole property. Format 8 means the length counts bytes, and the server leaves
    // their order alone, so the mark in the first byte has to tell the reader how to take the
    // numbers.
    void publish(const QByteArray& bytes) {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, m_settings, m_settings, 8, uint32_t(bytes.size()),
                            bytes.constData());
        xcb_aux_sync();
    }

private:
    void xcb_aux_sync() {
        // A round trip: the reply comes only after the server has handled the requests sent before
        // it, so another connection that reads the property after publish() finds the new bytes.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    xcb_atom_t atom(const char* name) {
        // The 0 asks the server to create the atom when no client has used the name yet.
        auto* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return a;
    }
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_selection = 0, m_settings = 0;
};

// Puts a string and a colour before the animations entry and another integer behind it, so the
// parser has to step over entries of each kind and size to find the right one.
QByteArray gtkSettings(qint32 enableAnimations, bool bigEndian = false) {
    return SettingsBytes(bigEndian)
        .string("Net/ThemeName", "Adwaita")
        .colour("Gtk/ColorScheme")
        .integer("Gtk/EnableAnimations", enableAnimations)
        .integer("Net/CursorBlink", 1)
        .bytes();
}

TEST(ReducedMotionSettings, FindsTheAnimationsEntryInEitherByteOrderAndRefusesBrokenProperties) {
    struct Case {
        const char* name;
        QByteArray bytes;
        // Empty means that no answer can be had, whether the entry is absent or the bytes are
        // broken; that differs from false, which says animations are off.
        std::optional<bool> expected;
    };
    const QByteArray whole = gtkSettings(0);
    const QList<Case> cases{
        {"animations off", whole, false},
        {"animations on", gtkSettings(1), true},
        {"big-endian, off", gtkSettings(0, true), false},
        {"big-endian, on", gtkSettings(1, true), true},
        {"no such entry", SettingsBytes().integer("Net/CursorBlink", 0).bytes(), std::nullopt},
        {"a longer name with the entry's start", SettingsBytes().integer("Gtk/EnableAnimationsX", 0).bytes(),
         std::nullopt},
        // The last entry is 28 bytes: cut into the value of the one before it.
        {"cut in the entry's value", whole.left(whole.size() - 28 - 2), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"an unknown kind of entry", QByteArray(whole).replace(12, 1, "\x09"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReducedMotion::enableAnimationsIn(c.bytes), c.expected);
    }
}

class ReducedMotionDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir().mkpath(config);
        // A file left behind by an earlier run would otherwise decide the result in place of the
        // test's own.
        QFile::remove(config + QStringLiteral("/kdeglobals"));
    }
    void TearDown() override {
        QFile::remove(config + QStringLiteral("/kdeglobals"));
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    // The file is closed, and its text written out, when the QFile goes out of scope, so a reader
    // made after this call sees all of it.
    void writeKdeGlobals(const QByteArray& text) {
        QFile file(config + QStringLiteral("/kdeglobals"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QString config;
};

// GNOME's setting as its settings daemon publishes it on the X server: read,
// and followed when it changes or a new daemon takes over.
TEST_F(ReducedMotionDesktop, FollowsTheXServersSettingsManager) {
    XvfbDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "could not start Xvfb: " << display.problem().constData();
    // Without a selection owner there is no setting to read, which is neither on nor off.
    EXPECT_EQ(ReducedMotion::xsettingsEnableAnimations(display.name()), std::nullopt);
    ReducedMotion reader(display.name());
    EXPECT_FALSE(reader.isOn());  // no manager: animations stay

    QSignalSpy changed(&reader, &ReducedMotion::changed);
    auto manager = std::make_unique<XSettingsManager>(display.name());
    manager->publish(gtkSettings(0));
    // This reads the property directly and needs no event loop; the reader learns of it only while
    // wait() below runs the loop.
    EXPECT_EQ(ReducedMotion::xsettingsEnableAnimations(display.name()), false);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(reader.isOn());
    EXPECT_EQ(changed.takeFirst().at(0).toBool(), true);

    manager->publish(gtkSettings(1));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(reader.isOn());
    manager->publish(gtkSettings(0));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(reader.isOn());

    // The daemon ends: nobody asks for stillness any more.
    manager.reset();
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(reader.isOn());
}

// KDE Plasma's animation speed: instant (0) asks for stillness, and a Plasma
// session takes it over the X server's setting; elsewhere kdeglobals is not
// the desktop's.
TEST_F(ReducedMotionDesktop, APlasmaSessionReadsItsAnimationSpeed) {
    XvfbDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "could not start Xvfb: " << display.problem().constData();
    XSettingsManager manager(display.name());
    struct Case {
        const char* name;
        const char* desktop;
        QByteArray kdeglobals;
        // 0 here means animations off, so it asks for stillness and stands opposite to the
        // expected value beside it: xAnimations 0 gives on = true wherever the X server's setting
        // decides.
        qint32 xAnimations;
        bool on;
    };
    const QList<Case> cases{
        {"Plasma, instant", "KDE", "[General]\nColorScheme=BreezeDark\n\n[KDE]\nAnimationDurationFactor=0\n", 1, true},
        {"Plasma, slower, over the X server's", "KDE", "[KDE]\nAnimationDurationFactor=2\n", 0, false},
        {"Plasma without the key: the X server's", "KDE", "[KDE]\nSingleClick=false\n", 0, true},
        {"GNOME ignores kdeglobals", "GNOME", "[KDE]\nAnimationDurationFactor=0\n", 1, false},
        {"GNOME, animations off", "GNOME", "[KDE]\nAnimationDurationFactor=1\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        writeKdeGlobals(c.kdeglobals);
        manager.publish(gtkSettings(c.xAnimations));
        // The reader is made last in each round, once the variable, the file and the property are
        // in place, so its first reading already reflects the case.
        ReducedMotion reader(display.name());
        EXPECT_EQ(reader.isOn(), c.on);
    }

    // A change of the speed in the running session is followed.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:KDE");
    writeKdeGlobals("[KDE]\nAnimationDurationFactor=1\n");
    ReducedMotion reader(display.name());
    // The last case left the X server's animations at 0, which alone would turn stillness on.
    // Getting false shows that kdeglobals decides, so KDE is recognised inside a colon-separated
    // list too.
    EXPECT_FALSE(reader.isOn());
    QSignalSpy changed(&reader, &ReducedMotion::changed);
    writeKdeGlobals("[KDE]\nAnimationDurationFactor=0\n");
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(reader.isOn());
}

}  // namespace
