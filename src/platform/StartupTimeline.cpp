/*
 * Appends timestamped lines to a file named by the environment, which the first call opens;
 * without one, marks return at once. One mutex covers the writes and the set of names already
 * used. The deferred mark reserves its name there, waits for the event loop and the X server, then
 * goes through the once-only mark.
 */
#include "platform/StartupTimeline.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTimer>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct Record {
    std::FILE* file = nullptr;
    QMutex mutex;
    QSet<QByteArray> marked;

    Record() {
        const QByteArray path = qgetenv("BREVANT_STARTUP_TIMELINE");
        if (!path.isEmpty()) file = std::fopen(path.constData(), "ae");
    }
};

Record& record() {
    static Record instance;
    return instance;
}

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void write(Record& r, const QByteArray& event, qint64 at) {
    std::fprintf(r.file, "%s %lld\n", event.constData(), static_cast<long long>(at));
    // Unbuffered in effect: the reader may stop the process at any moment.
    std::fflush(r.file);
}

} // namespace

bool StartupTimeline::enabled() { return record().file != nullptr; }

void StartupTimeline::mark(const QByteArray& event) {
    Record& r = record();
    if (!r.file) return;
    // Taken before the lock, so waiting for another thread does not shift the time; lines can
    // therefore stand slightly out of order.
    const qint64 at = monotonicNs();
    QMutexLocker lock(&r.mutex);
    write(r, event, at);
}

void StartupTimeline::markOnce(const char* event) {
    Record& r = record();
    if (!r.file) return;
    const qint64 at = monotonicNs();
    QMutexLocker lock(&r.mutex);
    const QByteArray name(event);
    if (r.marked.contains(name)) return;
    r.marked.insert(name);
    write(r, name, at);
}

void StartupTimeline::markOnceDisplayed(const char* event) {
    Record& r = record();
    if (!r.file) return;
    {
        QMutexLocker lock(&r.mutex);
        // The question mark keeps this reservation apart from the event's own entry, which
        // markOnce() must still find unused.
        const QByteArray pending = QByteArray(event) + "?";
        if (r.marked.contains(pending)) return;
        r.marked.insert(pending);
    }
    // Only the pointer is captured, so the text must live until the timer fires, as a string
    // literal does.
    QTimer::singleShot(0, qApp, [event] {
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
            if (xcb_connection_t* connection = x11->connection()) {
                xcb_flush(connection);
                // The reply's content is not used; waiting for it makes the round trip, and the
                // caller has to free it.
                std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            }
        markOnce(event);
    });
}
