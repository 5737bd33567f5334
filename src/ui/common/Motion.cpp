#include "ui/common/Motion.h"

#include "ui/common/FrameClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QPointF>
#include <QPointer>
#include <QThread>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

// Within this share of the way from the target a spring counts as settled.
constexpr double settleTolerance = 0.001;

// One frame of the animation clock.
constexpr int kFrameMs = FrameClock::periodMs;

// Starts Qt's animation clock with the command that starts a move. Qt
// starts it two posted calls after an animation starts (its animation
// timer takes the animation in, then its unified timer starts the clock),
// and the second is posted only while the first runs: a paint the command
// already asked for runs between them, so the clock's first tick would come
// a whole frame after the move's first frame, and the second frame more
// than a frame after the first. Those two objects are Qt's own; they are
// known by the calls they are sent, which an animation started when the
// first motion value is made brings about, and from then on a move's start
// delivers their calls at once.
class AnimationClockStart : public QObject {
public:
    static AnimationClockStart& shared() {
        static auto* start = new AnimationClockStart;
        return *start;
    }

    void learn() {
        if (m_watching || known() || QThread::currentThread() != thread() || !QCoreApplication::instance())
            return;
        m_watching = true;
        QCoreApplication::instance()->installEventFilter(this);
        m_probe = new QVariantAnimation(this);
        m_probe->setStartValue(0.0);
        m_probe->setEndValue(1.0);
        m_probe->setDuration(1);
        m_probe->start(QAbstractAnimation::DeleteWhenStopped);
    }

    void now() {
        if (!known() || QThread::currentThread() != thread())
            return;
        QCoreApplication::sendPostedEvents(m_animationTimer, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(m_unifiedTimer, QEvent::MetaCall);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MetaCall || watched->thread() != thread())
            return false;
        const char* name = watched->metaObject()->className();
        if (qstrcmp(name, "QAnimationTimer") == 0)
            m_animationTimer = watched;
        else if (qstrcmp(name, "QUnifiedTimer") == 0 && !m_unifiedTimer) {
            m_unifiedTimer = watched;
            // The probe has done its part. It leaves before the clock would
            // start for it (its animation timer drops out at once), so the
            // clock does not run, nor stand running when a test installs
            // its own.
            if (m_probe && m_animationTimer) {
                m_probe->stop();
                QCoreApplication::sendPostedEvents(m_animationTimer, QEvent::MetaCall);
            }
        }
        if (m_animationTimer && m_unifiedTimer) {
            m_watching = false;
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }

private:
    bool known() const { return m_animationTimer && m_unifiedTimer; }

    QPointer<QObject> m_animationTimer;
    QPointer<QObject> m_unifiedTimer;
    QPointer<QVariantAnimation> m_probe;
    bool m_watching = false;
};

}  // namespace

MotionCurve MotionCurve::easeInOut(int durationMs) {
    MotionCurve curve(Kind::easeInOut, std::max(1, durationMs));
    curve.m_easing = bezier(0.42, 0.0, 0.58, 1.0);
    return curve;
}

MotionCurve MotionCurve::easeOut(int durationMs) {
    MotionCurve curve(Kind::easeOut, std::max(1, durationMs));
    curve.m_easing = bezier(0.0, 0.0, 0.58, 1.0);
    return curve;
}

MotionCurve MotionCurve::spring(double responseSeconds, double dampingFraction) {
    MotionCurve curve(Kind::spring, 1);
    curve.m_omega = 2.0 * std::numbers::pi / std::max(0.01, responseSeconds);
    curve.m_zeta = std::clamp(dampingFraction, 0.05, 1.0);
    // The settling time: the last millisecond (within 10 s) at which the
    // spring is farther from its target than the tolerance.
    int last = 0;
    for (int ms = 1; ms <= 10000; ++ms)
        if (std::abs(1.0 - curve.springAt(ms / 1000.0)) > settleTolerance)
            last = ms;
    curve.m_durationMs = last + 1;
    return curve;
}

double MotionCurve::springAt(double t) const {
    const double w = m_omega;
    if (m_zeta >= 1.0)
        return 1.0 - std::exp(-w * t) * (1.0 + w * t);
    const double wd = w * std::sqrt(1.0 - m_zeta * m_zeta);
    return 1.0 - std::exp(-m_zeta * w * t) * (std::cos(wd * t) + m_zeta * w / wd * std::sin(wd * t));
}

double MotionCurve::progress(double elapsedMs) const {
    if (elapsedMs <= 0.0)
        return 0.0;
    if (elapsedMs >= m_durationMs)
        return 1.0;
    if (m_kind == Kind::spring)
        return springAt(elapsedMs / 1000.0);
    return m_easing.valueForProgress(elapsedMs / m_durationMs);
}

MotionTracker& MotionTracker::shared() {
    static MotionTracker* tracker = new MotionTracker;
    return *tracker;
}

void MotionTracker::began() { ++m_moving; }

void MotionTracker::ended() {
    if (m_moving > 0 && --m_moving == 0)
        emit settled();
}

bool Motion::settle(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!isSettled() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return isSettled();
}

void Motion::startClockNow() {
    AnimationClockStart::shared().learn();
    AnimationClockStart::shared().now();
}

void Motion::prepareClockStart() { AnimationClockStart::shared().learn(); }

MotionValue::MotionValue(double value, const MotionCurve& curve, QObject* parent)
    : QObject(parent), m_animation(new QVariantAnimation(this)), m_curve(curve), m_from(value), m_value(value),
      m_target(value) {
    // The animation only keeps time; the curve turns its time into the value.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    AnimationClockStart::shared().learn();
    connect(m_animation, &QVariantAnimation::valueChanged, this, &MotionValue::step);
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        stop();
        m_value = m_target;
        emit valueChanged(m_value);
        emit finished(m_value);
    });
}

MotionValue::~MotionValue() {
    if (m_counted)
        MotionTracker::shared().ended();
}

bool MotionValue::isMoving() const { return m_animation->state() == QAbstractAnimation::Running; }

void MotionValue::animateTo(double target) {
    if (target == m_target && (isMoving() || m_value == target))
        return;
    m_from = m_value;
    m_target = target;
    m_returning = false;
    m_animation->stop();
    m_animation->setDuration(m_curve.durationMs());
    // While anything moves the clock runs, and the animation joins it by a
    // call that comes before any paint.
    const bool clockIdle = MotionTracker::shared().isSettled();
    if (!m_counted) {
        m_counted = true;
        MotionTracker::shared().began();
    }
    m_animation->start();
    // The frame painted after the command already shows the move a frame
    // on: the start's own value is where the value stood, and Qt's timer
    // ticks first a frame after it starts, so the move would otherwise show
    // nothing until a frame late. The curve and its end are the same.
    if (m_animation->duration() > kFrameMs)
        m_animation->setCurrentTime(kFrameMs);
    if (clockIdle)
        AnimationClockStart::shared().now();
}

void MotionValue::animateTo(double target, const MotionCurve& curve) {
    // A move already on its way to this target keeps its curve: a second
    // ask in the same turn (the lane re-read after its flag flipped) would
    // otherwise run the rest of the move on another curve.
    if (target == m_target && (isMoving() || m_value == target))
        return;
    m_curve = curve;
    animateTo(target);
}

void MotionValue::jumpTo(double target) {
    m_animation->stop();
    stop();
    m_from = m_target = m_value = target;
    emit valueChanged(m_value);
    emit finished(m_value);
}

void MotionValue::step() {
    if (!isMoving())
        return;
    const auto land = [this] {
        m_animation->stop();
        stop();
        m_value = m_target;
        emit valueChanged(m_value);
        emit finished(m_value);
    };
    double value = m_from + (m_target - m_from) * m_curve.progress(m_animation->currentTime());
    if (m_resolution > 0.0) {
        // Measured in steps along the way to the target, so both directions
        // read alike.
        const double towards = m_target >= m_from ? 1.0 : -1.0;
        const long shown = std::lround(towards * m_value / m_resolution);
        const long next = std::lround(towards * value / m_resolution);
        const long target = std::lround(towards * m_target / m_resolution);
        if (next == shown && std::abs(m_target - value) <= 3.0 * m_resolution)
            return land();
        // In the second half of the way, short of the target, a frame that
        // would show no step (a spring's long slow tail) shows the next one:
        // a move that paused a frame would show as a dropped frame. The value
        // stays ahead of the curve until the curve catches up, and lands
        // within three steps as above. The first half keeps to the curve, so
        // a move starts as it always did.
        const bool secondHalf = 2.0 * std::abs(value - m_from) >= std::abs(m_target - m_from);
        if (secondHalf && next <= shown && shown < target && towards * value <= towards * m_target) {
            if (target - shown <= 3)
                return land();
            value = towards * double(shown + 1) * m_resolution;
        }
        // Past the target, where a spring turns, likewise: from the first
        // frame that would hold still there, each frame shows a step back,
        // never one away again, until it lands within three steps.
        if (shown > target && (m_returning || next <= shown)) {
            m_returning = true;
            if (shown - target <= 3)
                return land();
            if (next >= shown)
                value = towards * double(shown - 1) * m_resolution;
        }
    }
    m_value = value;
    emit valueChanged(m_value);
}

void MotionValue::stop() {
    if (m_counted) {
        m_counted = false;
        MotionTracker::shared().ended();
    }
}
