#include "platform/ContextContinuation.h"

#include <QCoreApplication>
#include <QException>
#include <QFutureInterface>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Finishes the promise from a thread of its own, as work on a worker does.
void finishOnWorker(QPromise<int>& promise, int value) {
    std::thread([&promise, value] {
        promise.start();
        promise.addResult(value);
        promise.finish();
    }).join();
}

bool waitUntilFinished(const QFuture<int>& future) {
    return QTest::qWaitFor([&future] { return future.isFinished(); }, 5000);
}

// How the work of the attach-as-it-finishes tests ends.
enum class Ending { value, failure, cancel };

// Ends the work on a thread of its own, attaching before or after that, and
// then tells its end once more from another thread: what the finishing thread
// does last, coming after an attach made in the moment it finished.
void endWithALateTelling(QFutureInterface<int>& work, Ending ending, bool attachBefore,
                         const std::function<void()>& attach) {
    if (attachBefore) attach();
    std::thread([&] {
        switch (ending) {
        case Ending::value: work.reportResult(5); break;
        case Ending::failure: work.reportException(QException()); break;
        case Ending::cancel: work.cancel(); break;
        }
        work.reportFinished();
    }).join();
    if (!attachBefore) attach();
    std::thread([&] { work.reportFinished(); }).join();
}

TEST(ContextContinuation, RunsOnTheObjectsThreadWithTheWorkersResult) {
    QObject context;
    QPromise<int> promise;
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    Qt::HANDLE ranOn = nullptr;
    QFuture<int> doubled = thenIn(promise.future(), &context, [&ranOn](int value) {
        ranOn = QThread::currentThreadId();
        return value * 2;
    });
    finishOnWorker(promise, 21);
    ASSERT_TRUE(waitUntilFinished(doubled));
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_FALSE(doubled.isCanceled());
    EXPECT_EQ(doubled.result(), 42);

    // A step after one that already finished runs at once, as Qt's own does.
    bool ranAtOnce = false;
    thenIn(doubled, &context, [&ranAtOnce](int) { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
}

// The object goes away while its work runs (a window closed, a board torn
// down): nothing of the continuation may run, whether the object went before
// the work finished or between the work's end and its thread taking the
// answer, and whoever waits on the step sees it cancelled.
TEST(ContextContinuation, NothingRunsOnceTheObjectIsGoneAndTheStepEndsCancelled) {
    enum class Gone { beforeTheWorkEnds, beforeTheAnswerIsTaken };
    enum class Step { then, onFailed, onCanceled };
    struct Case {
        const char* name;
        Gone gone;
        Step step;
    };
    const Case cases[] = {
        {"then, gone before the work ends", Gone::beforeTheWorkEnds, Step::then},
        {"then, gone before the answer is taken", Gone::beforeTheAnswerIsTaken, Step::then},
        {"onFailed, gone before the work ends", Gone::beforeTheWorkEnds, Step::onFailed},
        {"onCanceled, gone before the answer is taken", Gone::beforeTheAnswerIsTaken, Step::onCanceled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_unique<QObject>();
        QPromise<int> promise;
        bool ran = false;
        QFuture<int> step;
        switch (c.step) {
        case Step::then:
            step = thenIn(promise.future(), context.get(), [&ran](int value) {
                ran = true;
                return value;
            });
            break;
        case Step::onFailed:
            step = onFailedIn(promise.future(), context.get(), [&ran] {
                ran = true;
                return 0;
            });
            break;
        case Step::onCanceled:
            step = onCanceledIn(promise.future(), context.get(), [&ran] {
                ran = true;
                return 0;
            });
            break;
        }
        bool laterStepSawCancel = false;
        step.onCanceled([&laterStepSawCancel] {
            laterStepSawCancel = true;
            return 0;
        });

        if (c.gone == Gone::beforeTheWorkEnds) context.reset();
        if (c.step == Step::then) {
            finishOnWorker(promise, 7);
        } else if (c.step == Step::onFailed) {
            std::thread([&promise] {
                promise.start();
                promise.setException(std::make_exception_ptr(QException()));
                promise.finish();
            }).join();
        } else {
            std::thread([&promise] {
                promise.start();
                promise.future().cancel();
                promise.finish();
            }).join();
        }
        context.reset();

        ASSERT_TRUE(waitUntilFinished(step));
        EXPECT_FALSE(ran);
        EXPECT_TRUE(step.isCanceled());
        EXPECT_EQ(step.resultCount(), 0);
        EXPECT_TRUE(laterStepSawCancel);
    }
}

// The thread that finishes a future tells its continuation after it marks it
// finished; a step attached on this thread in between is run at once, and Qt
// 6.4 keeps it too, so the finishing thread's late telling ran it a second
// time with its promise already spent (a crash at a restart with Reminders).
// Here the late telling is made by hand, after the step is attached.
TEST(ContextContinuation, AStepAttachedAsItsFutureFinishesRunsOnceWhateverTheFinishingThreadTellsLate) {
    using Outcome = Ending;
    struct Case {
        const char* name;
        Outcome outcome;
        bool attachedBeforeTheEnd;
    };
    const Case cases[] = {
        {"a value, attached as it finishes", Outcome::value, false},
        {"a value, attached before", Outcome::value, true},
        {"a failure, attached as it finishes", Outcome::failure, false},
        {"a cancel, attached as it finishes", Outcome::cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject context;
        QFutureInterface<int> work;
        work.reportStarted();
        int thenRuns = 0, failedRuns = 0, canceledRuns = 0;
        int seen = -1;
        QFuture<int> steps[3];
        const auto attachSteps = [&] {
            steps[0] = thenIn(work.future(), &context, [&](QFuture<int> done) {
                ++thenRuns;
                if (!done.isCanceled()) seen = done.result();
                return 0;
            });
            // Qt's onFailed after a cancel reads a result that is not there,
            // so it is attached only where the work ends otherwise.
            steps[1] = c.outcome == Outcome::cancel
                           ? QtFuture::makeReadyFuture(0)
                           : onFailedIn(work.future(), &context, [&] { return ++failedRuns; });
            steps[2] = onCanceledIn(work.future(), &context, [&] { return ++canceledRuns; });
        };
        endWithALateTelling(work, c.outcome, c.attachedBeforeTheEnd, attachSteps);
        for (const QFuture<int>& step : steps) ASSERT_TRUE(waitUntilFinished(step));
        QCoreApplication::processEvents();

        // Each step runs once, or not at all where its kind does not run.
        EXPECT_EQ(thenRuns, c.outcome == Outcome::cancel ? 0 : 1);
        EXPECT_EQ(failedRuns, c.outcome == Outcome::failure ? 1 : 0);
        EXPECT_EQ(canceledRuns, c.outcome == Outcome::cancel ? 1 : 0);
        EXPECT_EQ(seen, c.outcome == Outcome::value ? 5 : -1);
    }
}

// The same late telling for steps bound to no object, attached on this thread
// or on a worker with no event loop: the step runs once (on a pool thread, or
// at once where the work is already finished and that is asked for), and the
// work's value, failure or cancel reaches whoever waits on it.
TEST(ContextContinuation, APoolStepAttachedAsItsFutureFinishesRunsOnceFromAnyThread) {
    using Outcome = Ending;
    enum class Runs { onPool, atOnceOrOnPool, onMain };
    struct Case {
        const char* name;
        Outcome outcome;
        Runs runs;
        bool attachedOnAWorker;
        bool attachedBeforeTheEnd;
    };
    const Case cases[] = {
        {"a value, attached here as it finishes", Outcome::value, Runs::onPool, false, false},
        {"a value, attached on a worker as it finishes", Outcome::value, Runs::onPool, true, false},
        {"a value, attached on a worker before", Outcome::value, Runs::onPool, true, true},
        {"a failure, attached on a worker as it finishes", Outcome::failure, Runs::onPool, true, false},
        {"a cancel, attached here as it finishes", Outcome::cancel, Runs::onPool, false, false},
        {"at once, a value, attached on a worker as it finishes", Outcome::value, Runs::atOnceOrOnPool, true, false},
        {"at once, a value, attached here before", Outcome::value, Runs::atOnceOrOnPool, false, true},
        {"at once, a failure, attached here as it finishes", Outcome::failure, Runs::atOnceOrOnPool, false, false},
        {"on main, a value, attached on a worker before", Outcome::value, Runs::onMain, true, true},
        {"on main, a value, attached here before", Outcome::value, Runs::onMain, false, true},
        {"on main, a value, attached on a worker as it finishes", Outcome::value, Runs::onMain, true, false},
        {"on main, a cancel, attached here before", Outcome::cancel, Runs::onMain, false, true},
    };
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFutureInterface<int> work;
        work.reportStarted();
        std::atomic<int> runs = 0;
        std::atomic<Qt::HANDLE> ranOn = nullptr;
        Qt::HANDLE attachedOn = nullptr;
        QFuture<int> step;
        const auto attachStep = [&] {
            const auto attach = [&] {
                attachedOn = QThread::currentThreadId();
                const auto doubled = [&](int value) {
                    ++runs;
                    ranOn = QThread::currentThreadId();
                    return value * 2;
                };
                switch (c.runs) {
                case Runs::onPool: step = thenOnPool(work.future(), doubled); break;
                case Runs::atOnceOrOnPool: step = thenAtOnceOrOnPool(work.future(), doubled); break;
                case Runs::onMain: step = thenOnMain(work.future(), doubled); break;
                }
            };
            if (c.attachedOnAWorker) {
                std::thread(attach).join();
            } else {
                attach();
            }
        };
        endWithALateTelling(work, c.outcome, c.attachedBeforeTheEnd, attachStep);
        ASSERT_TRUE(waitUntilFinished(step));
        QCoreApplication::processEvents();

        EXPECT_EQ(runs.load(), c.outcome == Outcome::value ? 1 : 0);
        if (c.outcome == Outcome::value) {
            const bool atOnce = c.runs != Runs::onPool && !c.attachedBeforeTheEnd;
            if (atOnce) {
                EXPECT_EQ(ranOn.load(), attachedOn);
            } else if (c.runs == Runs::onMain) {
                EXPECT_EQ(ranOn.load(), mainThread);
            } else {
                EXPECT_NE(ranOn.load(), mainThread);
            }
            EXPECT_EQ(step.result(), 10);
        }
        // Qt counts a failure as a cancel too.
        EXPECT_EQ(step.isCanceled(), c.outcome != Outcome::value);
        bool failed = false;
        try {
            step.waitForFinished();
        } catch (const QException&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.outcome == Outcome::failure);
    }
}

// Work that hands back more work, both finished with their late telling still
// to come, unwrapped on a worker: the inner value, or the outer failure or the
// inner cancel, reaches whoever waits, once.
TEST(ContextContinuation, UnwrappedWorkAttachedAsItFinishesGivesTheInnerOutcomeFromAnyThread) {
    enum class Outcome { value, outerFailure, innerCancel };
    const std::pair<const char*, Outcome> cases[] = {
        {"the inner value", Outcome::value},
        {"the outer failure", Outcome::outerFailure},
        {"the inner cancel", Outcome::innerCancel},
    };
    for (const auto& [name, outcome] : cases) {
        SCOPED_TRACE(name);
        QFutureInterface<QFuture<int>> outer;
        QFutureInterface<int> inner;
        outer.reportStarted();
        inner.reportStarted();
        std::thread([&, outcome = outcome] {
            if (outcome == Outcome::outerFailure) {
                outer.reportException(QException());
            } else {
                outer.reportResult(inner.future());
            }
            outer.reportFinished();
            if (outcome == Outcome::innerCancel) {
                inner.cancel();
            } else {
                inner.reportResult(3);
            }
            inner.reportFinished();
        }).join();
        QFuture<int> result;
        std::thread([&] { result = unwrapped(outer.future()); }).join();
        std::thread([&] {
            outer.reportFinished();
            inner.reportFinished();
        }).join();
        ASSERT_TRUE(waitUntilFinished(result));
        QCoreApplication::processEvents();

        EXPECT_EQ(result.isCanceled(), outcome != Outcome::value);
        bool failed = false;
        try {
            result.waitForFinished();
        } catch (const QException&) {
            failed = true;
        }
        EXPECT_EQ(failed, outcome == Outcome::outerFailure);
        if (outcome == Outcome::value) {
            EXPECT_EQ(result.result(), 3);
        }
    }
}

TEST(ContextContinuation, NoObjectAtAllGivesACancelledStep) {
    QPromise<int> promise;
    bool ran = false;
    QFuture<int> step = thenIn(promise.future(), nullptr, [&ran](int value) {
        ran = true;
        return value;
    });
    EXPECT_TRUE(step.isFinished());
    EXPECT_TRUE(step.isCanceled());
    finishOnWorker(promise, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
