#include "ui/common/FrameClock.h"

#include <QSocketNotifier>
#include <QTimerEvent>
#include <QtGlobal>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr qint64 kNsPerMs = 1000 * 1000;
constexpr qint64 kNsPerSecond = 1000 * kNsPerMs;

timespec toTimespec(qint64 ns) { return {time_t(ns / kNsPerSecond), long(ns % kNsPerSecond)}; }

qint64 monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

thread_local FrameClock* g_current = nullptr;

}  // namespace

FrameClock::FrameClock(QObject* parent) : QAnimationDriver(parent) {
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        // Qt's own clock stays: animations run, on a less even beat.
        qWarning("FrameClock: no timerfd (errno %d); the animations keep Qt's timer", errno);
        return;
    }
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &FrameClock::tick);
    install();
    g_current = this;
}

FrameClock::~FrameClock() {
    if (g_current == this)
        g_current = nullptr;
    if (m_fd < 0)
        return;
    // Here, not in the base's destructor, so that a running clock stops
    // through stop() below and leaves nothing armed.
    uninstall();
    delete m_notifier;
    ::close(m_fd);
}

FrameClock* FrameClock::current() { return g_current; }

qint64 FrameClock::elapsed() const { return isRunning() ? m_frames * periodMs : 0; }

double FrameClock::msToNextFrame() const {
    if (!isRunning())
        return -1.0;
    const qint64 sinceStart = monotonicNs() - m_startNs;
    const qint64 periodNs = periodMs * kNsPerMs;
    // A deadline passed that its tick has not taken yet: the frame is due now.
    if (sinceStart / periodNs > m_frames)
        return 0.0;
    return double((m_frames + 1) * periodNs - sinceStart) / double(kNsPerMs);
}

bool FrameClock::isArmed() const {
    itimerspec current{};
    if (m_fd < 0 || ::timerfd_gettime(m_fd, &current) != 0)
        return false;
    return current.it_value.tv_sec != 0 || current.it_value.tv_nsec != 0;
}

void FrameClock::start() {
    if (isRunning())
        return;
    m_frames = 0;
    // The grid starts now: the first frame, the one painted with the
    // command that started the move, is this moment's, and the next is one
    // period on.
    m_startNs = monotonicNs();
    const itimerspec grid{toTimespec(periodMs * kNsPerMs), toTimespec(m_startNs + periodMs * kNsPerMs)};
    if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &grid, nullptr) == 0) {
        m_notifier->setEnabled(true);
    } else {
        // The motions still run, on the event loop's own timer.
        qWarning("FrameClock: the timer could not be set (errno %d); this move ticks on Qt's timer", errno);
        m_fallback.start(periodMs, Qt::PreciseTimer, this);
    }
    QAnimationDriver::start();
}

void FrameClock::stop() {
    disarm();
    QAnimationDriver::stop();
}

void FrameClock::disarm() {
    m_fallback.stop();
    m_notifier->setEnabled(false);
    const itimerspec off{};
    ::timerfd_settime(m_fd, 0, &off, nullptr);
    // A deadline that passed before the timer was disarmed leaves nothing to read.
    std::uint64_t passed = 0;
    while (::read(m_fd, &passed, sizeof passed) < 0 && errno == EINTR) {
    }
}

void FrameClock::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_fallback.timerId()) {
        QAnimationDriver::timerEvent(event);
        return;
    }
    ++m_frames;
    emit ticked();
    advance();
}

void FrameClock::tick() {
    // The kernel counts the deadlines passed since the last read: one when
    // the tick is on time, more after a frame that overran, whose missed
    // deadlines are skipped rather than run one after another.
    std::uint64_t passed = 0;
    ssize_t got;
    do {
        got = ::read(m_fd, &passed, sizeof passed);
    } while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof passed) || passed == 0 || !isRunning())
        return;
    m_frames += qint64(passed);
    emit ticked();
    advance();
}
