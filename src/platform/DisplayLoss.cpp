#include "platform/DisplayLoss.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

std::atomic<bool> installed{false};
std::atomic<bool> seen{false};
std::atomic<QtMessageHandler> previousHandler{nullptr};
DisplayLoss::Ending ending;
std::chrono::milliseconds bound = DisplayLoss::defaultBound;

struct EndingDone {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

[[noreturn]] void endProcess() {
    std::fflush(nullptr);
    // Not exit(): its static destructors would run under threads still at work.
    std::_Exit(1);
}

[[noreturn]] void endAfterEnding() {
    if (seen.exchange(true)) {
        // Another thread is already ending the process; this one goes no further.
        for (;;) ::pause();
    }
    if (ending) {
        // Shared with the thread, which outlives this wait when the ending overruns it.
        auto state = std::make_shared<EndingDone>();
        std::thread([state] {
            ending();
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->changed.notify_all();
        }).detach();
        std::unique_lock lock(state->mutex);
        if (!state->changed.wait_for(lock, bound, [&] { return state->done; }))
            std::fprintf(stderr, "The display went away; the program's ending took longer than %lld ms\n",
                         static_cast<long long>(bound.count()));
    }
    endProcess();
}

void watch(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The handler behind this one logs the message first: the log says why the program ended.
    if (const QtMessageHandler previous = previousHandler.load()) previous(type, context, message);
    if (type == QtWarningMsg && DisplayLoss::saysDisplayIsGone(message)) endAfterEnding();
}

}  // namespace

void DisplayLoss::install(Ending programEnding, std::chrono::milliseconds endingBound) {
    if (installed.exchange(true)) return;
    ending = std::move(programEnding);
    bound = endingBound;
    previousHandler.store(qInstallMessageHandler(watch));
}

bool DisplayLoss::saysDisplayIsGone(const QString& message) {
    // The xcb plugin's two (its event handling, and Xlib's fatal I/O error)
    // and the Wayland plugin's two, each followed there by the process's end.
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}
