#pragma once

// An X server of the test's own (Xvfb on a free display) and a clipboard
// owner on its own connection that serves text as another program would:
// in one property, or in parts (INCR) of a chosen size; it can hold its
// answers back or never give them. Header only: the platform and sheet
// tests both use it.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

class XvfbDisplay {
public:
    // Starts Xvfb on a display the server itself finds free (it writes the
    // number back), so parallel test runs never share one. -noreset: a server
    // that resets when its last client goes refuses connections meanwhile.
    // name() is empty when it could not be started (the caller fails the test).
    XvfbDisplay() {
        // A server that ends without a number (two servers that looked for a
        // free display at the same moment on a busy machine) is started again.
        for (int attempt = 0; attempt < 3 && m_name.isEmpty(); ++attempt) start();
    }
    ~XvfbDisplay() { stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const QByteArray& name() const { return m_name; }
    // What the server said when it could not be started.
    const QByteArray& problem() const { return m_problem; }

private:
    void start() {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
        m_server.start();
        const QDeadlineTimer deadline(15000);
        QByteArray number;
        while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (ok) {
            m_name = ":" + QByteArray::number(n);
            return;
        }
        stop();
        m_problem += m_server.readAllStandardError().trimmed() + (deadline.hasExpired() ? " (no display after 15 s)" : "");
        m_problem += '\n';
    }
    void stop() {
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) m_server.kill();
        m_server.waitForFinished(5000);
    }

    QProcess m_server;
    QByteArray m_name;
    QByteArray m_problem;
};

// xclip holding the clipboard with `text`, as another program would: it
// serves one transfer at a time. Stopped when this goes. started() is false
// when xclip could not be run (scripts/install-deps installs it, as it does Xvfb).
class XclipOwner {
public:
    XclipOwner(const QByteArray& display, const QByteArray& text) {
        m_process.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-d"),
                                                  QString::fromLatin1(display)});
        if (!m_process.waitForStarted()) return;
        m_process.write(text);
        m_process.closeWriteChannel();
        m_started = true;
    }
    ~XclipOwner() {
        m_process.kill();
        m_process.waitForFinished();
    }
    XclipOwner(const XclipOwner&) = delete;
    XclipOwner& operator=(const XclipOwner&) = delete;

    bool started() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

class X11ClipboardOwner {
public:
    struct Options {
        int partSize = 0;          // 0: the whole text in one property; else INCR in parts of this size
        bool offerText = true;     // false: refuses every target (the clipboard holds no text)
        bool holdAnswers = false;  // requests wait for release()
        int stopAfterParts = -1;   // stops sending after this many parts (a hung owner); -1: never
    };

    X11ClipboardOwner(const QByteArray& display, QByteArray text, Options options)
        : m_text(std::move(text)), m_options(options), m_held(options.holdAnswers) {
        m_c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_c)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = atom("CLIPBOARD");
        m_utf8 = atom("UTF8_STRING");
        m_targets = atom("TARGETS");
        m_incr = atom("INCR");
        xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
        auto* owner = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr);
        m_owns = owner && owner->owner == m_window;
        std::free(owner);
        if (m_owns) m_thread = std::thread([this] { serve(); });
    }
    ~X11ClipboardOwner() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_c) xcb_disconnect(m_c);
    }
    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    bool owns() const { return m_owns; }
    int requests() const { return m_requests; }
    int partsSent() const { return m_partsSent; }
    qsizetype bytesSent() const { return m_bytesSent; }
    void release() { m_held = false; }

private:
    struct Transfer {
        xcb_atom_t property;
        qsizetype offset = 0;
    };

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return a;
    }

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        // SendEvent always sends 32 bytes.
        char buffer[32] = {};
        auto* event = reinterpret_cast<xcb_selection_notify_event_t*>(buffer);
        event->response_type = XCB_SELECTION_NOTIFY;
        event->time = request.time;
        event->requestor = request.requestor;
        event->selection = request.selection;
        event->target = request.target;
        event->property = property;
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    }

    void answer(const xcb_selection_request_event_t& request) {
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        if (m_options.offerText && request.target == m_targets) {
            const xcb_atom_t offered[] = {m_targets, m_utf8};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 2, offered);
            notify(request, property);
        } else if (m_options.offerText && request.target == m_utf8) {
            if (m_options.partSize > 0 && m_text.size() > m_options.partSize) {
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(m_c, request.requestor, XCB_CW_EVENT_MASK, &mask);
                const uint32_t size = uint32_t(m_text.size());
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, m_incr, 32, 1, &size);
                m_transfers[request.requestor] = Transfer{property};
            } else {
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, m_utf8, 8,
                                    uint32_t(m_text.size()), m_text.constData());
                m_bytesSent += m_text.size();
            }
            notify(request, property);
        } else {
            notify(request, XCB_NONE);
        }
        xcb_flush(m_c);
    }

    // The requestor deleted the last part: the next one, or the empty end.
    void sendPart(xcb_window_t requestor) {
        auto it = m_transfers.find(requestor);
        if (it == m_transfers.end()) return;
        if (m_options.stopAfterParts >= 0 && m_partsSent >= m_options.stopAfterParts) return;
        Transfer& transfer = it->second;
        const qsizetype size = std::min<qsizetype>(m_options.partSize, m_text.size() - transfer.offset);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, transfer.property, m_utf8, 8, uint32_t(size),
                            m_text.constData() + transfer.offset);
        transfer.offset += size;
        m_bytesSent += size;
        ++m_partsSent;
        if (size == 0) m_transfers.erase(it);
        // Counted before the part leaves: a reader that has it may ask at once.
        xcb_flush(m_c);
    }

    void serve() {
        std::vector<xcb_selection_request_event_t> waiting;
        while (!m_stop) {
            if (!m_held && !waiting.empty()) {
                for (const auto& request : waiting) answer(request);
                waiting.clear();
            }
            xcb_generic_event_t* event = xcb_poll_for_event(m_c);
            if (!event) {
                if (xcb_connection_has_error(m_c)) return;
                pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
                ::poll(&fd, 1, 20);
                continue;
            }
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                ++m_requests;
                waiting.push_back(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                auto it = m_transfers.find(change->window);
                if (change->state == XCB_PROPERTY_DELETE && it != m_transfers.end() &&
                    change->atom == it->second.property)
                    sendPart(change->window);
            }
            std::free(event);
        }
    }

    QByteArray m_text;
    Options m_options;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_utf8 = 0, m_targets = 0, m_incr = 0;
    bool m_owns = false;
    std::map<xcb_window_t, Transfer> m_transfers;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_held;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_partsSent{0};
    std::atomic<qsizetype> m_bytesSent{0};
    std::thread m_thread;
};
