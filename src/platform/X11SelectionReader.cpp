#include "platform/X11SelectionReader.h"

#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Property pieces are fetched 256 KB at a time, so a huge property is never
// held whole just to learn that it is too long.
constexpr uint32_t kPieceWords = 64 * 1024;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

class Connection {
public:
    explicit Connection(const QByteArray& displayName)
        : m_c(xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &m_screen)) {}
    ~Connection() { xcb_disconnect(m_c); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return m_c; }
    bool failed() const { return xcb_connection_has_error(m_c) != 0; }
    xcb_screen_t* screen() const {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < m_screen && it.rem > 0; ++i) xcb_screen_next(&it);
        return it.rem > 0 ? it.data : nullptr;
    }
    xcb_atom_t atom(const char* name) const {
        const auto reply = owned(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    }
    // The next event, or none once the deadline passes or the connection breaks.
    Reply<xcb_generic_event_t> nextEvent(const QDeadlineTimer& deadline) const {
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) return owned(event);
            if (failed()) return owned<xcb_generic_event_t>(nullptr);
            const qint64 left = deadline.remainingTime();
            if (left == 0) return owned<xcb_generic_event_t>(nullptr);
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, int(qMin<qint64>(left, 1000)));
        }
    }

private:
    int m_screen = 0;
    xcb_connection_t* m_c;
};

// The bytes read so far, with a lower bound on the characters they decode
// to: every byte that does not continue a UTF-8 sequence starts at least one.
// Once the text is surely longer than the limit, what was read is dropped.
class Collected {
public:
    Collected(qsizetype maxLength, bool latin1) : m_max(maxLength), m_latin1(latin1) {}
    // False once the text is surely longer than the limit.
    bool add(const uint8_t* data, int size) {
        if (m_over) return false;
        m_bytes.append(reinterpret_cast<const char*>(data), size);
        for (int i = 0; i < size; ++i)
            if (m_latin1 || (data[i] & 0xc0) != 0x80) ++m_leastChars;
        if (m_leastChars <= m_max) return true;
        m_over = true;
        m_bytes = QByteArray();
        return false;
    }
    bool isOver() const { return m_over; }
    QString text() const { return m_latin1 ? QString::fromLatin1(m_bytes) : QString::fromUtf8(m_bytes); }

private:
    QByteArray m_bytes;
    qsizetype m_leastChars = 0;
    qsizetype m_max;
    bool m_latin1;
    bool m_over = false;
};

enum class Piece { done, tooLong, failed };

// Reads the whole property in pieces and deletes it (the owner of an
// incremental transfer takes the deletion as the request for the next part),
// also when it stops at the limit.
Piece readProperty(const Connection& c, xcb_window_t window, xcb_atom_t property, Collected& into, int* bytes) {
    uint32_t offset = 0;
    *bytes = 0;
    for (;;) {
        const auto reply = owned(xcb_get_property_reply(
            c.get(), xcb_get_property(c.get(), 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, kPieceWords),
            nullptr));
        if (!reply) return Piece::failed;
        const int size = xcb_get_property_value_length(reply.get());
        if (size > 0 && reply->format != 8) return Piece::failed;
        *bytes += size;
        if (!into.add(static_cast<const uint8_t*>(xcb_get_property_value(reply.get())), size)) {
            // Its rest goes unread; deleted all the same.
            if (reply->bytes_after != 0) xcb_delete_property(c.get(), window, property);
            return Piece::tooLong;
        }
        if (reply->bytes_after == 0) return Piece::done;
        offset += uint32_t(size) / 4;
    }
}

// How many bytes the property holds, asked without fetching any of them.
std::optional<uint32_t> propertySize(const Connection& c, xcb_window_t window, xcb_atom_t property) {
    const auto reply = owned(xcb_get_property_reply(
        c.get(), xcb_get_property(c.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!reply) return std::nullopt;
    return reply->bytes_after;
}

ClipboardRead failure(const QString& problem) {
    return {ClipboardRead::Status::failed, {}, problem};
}

}  // namespace

ClipboardRead X11SelectionReader::read(const QByteArray& displayName, const QByteArray& selection,
                                                    qsizetype maxLength, int timeoutMs) {
    const Connection c(displayName);
    xcb_screen_t* screen = c.failed() ? nullptr : c.screen();
    if (!screen) return failure(QStringLiteral("could not connect to the X display"));

    const xcb_atom_t selectionAtom = c.atom(selection.constData());
    const xcb_atom_t incr = c.atom("INCR");
    const xcb_atom_t property = c.atom("BREVANT_SELECTION");
    const auto owner = owned(
        xcb_get_selection_owner_reply(c.get(), xcb_get_selection_owner(c.get(), selectionAtom), nullptr));
    if (!owner || owner->owner == XCB_NONE) return {};

    // A window of our own receives the text; property changes on it pace an
    // incremental transfer.
    const xcb_window_t window = xcb_generate_id(c.get());
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);

    const struct {
        xcb_atom_t target;
        bool latin1;
    } targets[] = {
        {c.atom("UTF8_STRING"), false}, {c.atom("text/plain;charset=utf-8"), false}, {XCB_ATOM_STRING, true}};
    for (const auto& [target, latin1] : targets) {
        if (target == XCB_NONE) continue;
        xcb_convert_selection(c.get(), window, selectionAtom, target, property, XCB_CURRENT_TIME);
        xcb_flush(c.get());

        // The owner answers with a SelectionNotify naming the property, or
        // none when it cannot give this target.
        xcb_atom_t answered = XCB_NONE;
        for (;;) {
            const auto event = c.nextEvent(QDeadlineTimer(timeoutMs));
            if (!event) return failure(QStringLiteral("the program holding the clipboard did not answer"));
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != window) continue;
            answered = notify->property;
            break;
        }
        if (answered == XCB_NONE) continue;

        const auto head = owned(xcb_get_property_reply(
            c.get(), xcb_get_property(c.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        if (!head) return failure(QStringLiteral("the clipboard's text could not be fetched"));
        Collected collected(maxLength, latin1);
        int bytes = 0;
        if (head->type != incr) {
            switch (readProperty(c, window, property, collected, &bytes)) {
            case Piece::tooLong:
                return {ClipboardRead::Status::tooLong, {}, {}};
            case Piece::failed:
                return failure(QStringLiteral("the clipboard's text could not be fetched"));
            case Piece::done:
                break;
            }
        } else {
            // Deleting the INCR marker starts the transfer; each part is a new
            // value of the property, and an empty one ends it.
            //
            // A text found too long is still taken to its end, though no
            // longer fetched: each part is deleted unread. An owner that
            // serves one transfer at a time (xclip does) would otherwise wait
            // for the rest for good, and answer no later paste.
            xcb_delete_property(c.get(), window, property);
            xcb_flush(c.get());
            for (;;) {
                const QDeadlineTimer deadline(timeoutMs);
                bool newValue = false;
                while (!newValue) {
                    const auto event = c.nextEvent(deadline);
                    if (!event) {
                        if (collected.isOver()) return {ClipboardRead::Status::tooLong, {}, {}};
                        return failure(QStringLiteral("the program holding the clipboard stopped sending its text"));
                    }
                    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
                    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                    newValue = change->window == window && change->atom == property &&
                               change->state == XCB_PROPERTY_NEW_VALUE;
                }
                if (collected.isOver()) {
                    const std::optional<uint32_t> size = propertySize(c, window, property);
                    xcb_delete_property(c.get(), window, property);
                    xcb_flush(c.get());
                    if (!size || *size == 0) break;
                    continue;
                }
                const Piece piece = readProperty(c, window, property, collected, &bytes);
                xcb_flush(c.get());
                if (piece == Piece::tooLong) continue;
                if (piece == Piece::failed)
                    return failure(QStringLiteral("the clipboard's text could not be fetched"));
                if (bytes == 0) break;
            }
            if (collected.isOver()) return {ClipboardRead::Status::tooLong, {}, {}};
        }
        QString text = collected.text();
        if (text.size() > maxLength) return {ClipboardRead::Status::tooLong, {}, {}};
        return {ClipboardRead::Status::text, std::move(text), {}};
    }
    return {};
}
