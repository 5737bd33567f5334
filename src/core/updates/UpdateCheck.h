#pragma once

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

// A handle on one running update check. Cancelling it stops the request and
// drops its outcome: the completion is not called for a cancelled check, even
// when the reply was already on its way. Copies share the same check.
class UpdateCheck {
public:
    UpdateCheck() = default;

    // Safe from any thread. Called on the main thread (where outcomes are
    // delivered), it guarantees the completion will not run afterwards.
    void cancel();
    bool isCancelled() const { return d && d->cancelled.load(); }
    // True once the outcome was delivered (or the check was cancelled).
    bool isFinished() const { return d && (d->finished.load() || d->cancelled.load()); }
    bool isValid() const { return bool(d); }

private:
    friend class UpdateService;
    friend class UpdateCheckJob;

    struct State {
        std::atomic_bool cancelled{false};
        std::atomic_bool finished{false};
        QMutex mutex;
        std::function<void()> abort;  // stops the request; set while it runs
    };

    static UpdateCheck make() {
        UpdateCheck check;
        check.d = std::make_shared<State>();
        return check;
    }

    std::shared_ptr<State> d;
};
