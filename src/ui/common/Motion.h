#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;

// How a value travels from where it is to its target: an eased curve of a
// fixed duration, or a spring.
//
// A spring of response r and damping fraction d is the step response of a
// damped oscillator whose undamped period is r (natural frequency
// w = 2*pi / r) and whose damping ratio is d:
//   d < 1: x(t) = 1 - e^(-d*w*t) * (cos(wd*t) + d*w/wd * sin(wd*t)), wd = w*sqrt(1 - d*d)
//   d = 1: x(t) = 1 - e^(-w*t) * (1 + w*t)
// Its duration is its settling time, the moment after which it stays within
// 0.1 % of the way from its target; it lands on the target exactly then.
// Under critical damping it passes the target and swings back once or more.
class MotionCurve {
public:
    enum class Kind { easeInOut, easeOut, spring };

    MotionCurve() : MotionCurve(easeInOut(200)) {}
    // The platform's ease-in-out and ease-out (cubic Béziers 0.42 0 0.58 1 and 0 0 0.58 1).
    static MotionCurve easeInOut(int durationMs);
    static MotionCurve easeOut(int durationMs);
    static MotionCurve spring(double responseSeconds, double dampingFraction);

    Kind kind() const { return m_kind; }
    int durationMs() const { return m_durationMs; }
    // The share of the way done `elapsedMs` after the start: 0 at the start,
    // exactly 1 from the duration on.
    double progress(double elapsedMs) const;

private:
    MotionCurve(Kind kind, int durationMs) : m_kind(kind), m_durationMs(durationMs) {}
    double springAt(double seconds) const;

    Kind m_kind;
    int m_durationMs;
    QEasingCurve m_easing;
    double m_omega = 0.0;
    double m_zeta = 1.0;
};

// Whether anything on screen is still moving. Every MotionValue and card
// motion counts itself here while it runs, so a test, a screenshot or a
// journey can wait for the final state instead of a fixed time.
class MotionTracker : public QObject {
    Q_OBJECT
public:
    static MotionTracker& shared();
    bool isSettled() const { return m_moving == 0; }
    int movingCount() const { return m_moving; }
    void began();
    void ended();

signals:
    // Nothing moves any more.
    void settled();

private:
    int m_moving = 0;
};

namespace Motion {
inline bool isSettled() { return MotionTracker::shared().isSettled(); }
// Runs the event loop until nothing moves or `timeoutMs` passed; true when settled.
bool settle(int timeoutMs = 5000);
// Starts Qt's animation clock at once for an animation just started while
// nothing moved, so the clock's frames count from the frame being painted
// now rather than from the next turn of the event loop. It learns how once
// the event loop has run after the first MotionValue was made or
// prepareClockStart() was called; until then the clock starts as Qt starts it.
void startClockNow();
void prepareClockStart();
}  // namespace Motion

// A number that moves to each new target along a curve, driven by Qt's
// animation timer. A new target while it moves starts from the value it has
// reached, so a quick toggle or a held key ends at the last target.
class MotionValue : public QObject {
    Q_OBJECT
public:
    explicit MotionValue(double value = 0.0, const MotionCurve& curve = MotionCurve(), QObject* parent = nullptr);
    ~MotionValue() override;

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isMoving() const;
    const MotionCurve& curve() const { return m_curve; }
    void setCurve(const MotionCurve& curve) { m_curve = curve; }
    // The smallest change that shows (one pixel for a height in pixels); 0,
    // the default, for a value shown as it is. A value shown in such steps
    // lands on its target at the first frame near it (within three steps)
    // that would show no change: a spring's last steps there, a pixel every
    // few frames, would otherwise end the move with a lone late step. Farther
    // from the target, past half the way, such a frame shows the next step
    // instead, so the end of a move changes the picture at every frame until
    // it lands; so does a spring's way back from past its target.
    void setResolution(double resolution) { m_resolution = resolution; }

    // Moves toward `target` from the current value; nothing when it is
    // already the target.
    void animateTo(double target);
    void animateTo(double target, const MotionCurve& curve);
    // Puts the value at `target` at once, ending any move.
    void jumpTo(double target);

signals:
    void valueChanged(double value);
    // The value reached its target (after a move, or a jump).
    void finished(double value);

private:
    void step();
    void stop();

    QVariantAnimation* m_animation;
    MotionCurve m_curve;
    double m_from;
    double m_value;
    double m_target;
    double m_resolution = 0.0;
    // Past the target, the value has begun its way back.
    bool m_returning = false;
    bool m_counted = false;
};
