/*
 * Turns the time since a completion animation started into the values a card is painted with, and
 * keeps that time for every card that is playing. `sample` is a pure function of type and elapsed
 * time, built from tracks of overlapping segments, so nothing is carried from frame to frame.
 * `CardAnimator` stores a start time per task id, and one shared ticker emits `frameRequested`; a
 * receiver then asks `values`, `particles` and `breathingScale` for the current state. Start times
 * and queries both use `now()`, which must stay continuous while the ticker stops and starts
 * again.
 */
#include "ui/card/CardAnimation.h"

#include "platform/Announcer.h"
#include "platform/Scheduler.h"
#include "platform/StringTables.h"
#include "ui/common/Motion.h"

#include <QAbstractAnimation>
#include <QEasingCurve>
#include <QRandomGenerator>

#include <cmath>
#include <functional>

namespace {

enum class Curve { easeInOut, easeOut, linear, spring };

struct Segment {
    qint64 start = 0;     // ms after the animation's start
    qint64 duration = 0;  // ms; for a spring its response
    Curve curve = Curve::linear;
    double damping = 1.0;  // springs only
    int repeats = 1;       // with reversal when above 1; the target holds after them
    double target = 0.0;
};

// Step response of a damped spring from 0 to 1. The result can pass 1 when damping is below 1:
// with 0.6 it peaks near 1.095, and with a response of 300 ms that happens after about 188 ms. The
// response sets the speed and is no end time, so the spring goes on settling after it.
double spring(double seconds, double response, double damping) {
    if (seconds <= 0)
        return 0.0;
    const double w0 = 2.0 * M_PI / response;
    // Critical damping needs its own formula, because `wd` below would be 0 and the sine term
    // would divide by it. Damping above 1 is treated as exactly 1.
    if (damping >= 1.0)
        return 1.0 - std::exp(-w0 * seconds) * (1.0 + w0 * seconds);
    const double wd = w0 * std::sqrt(1.0 - damping * damping);
    return 1.0 - std::exp(-damping * w0 * seconds) *
                     (std::cos(wd * seconds) + damping * w0 / wd * std::sin(wd * seconds));
}

double ease(Curve curve, double p) {
    // Progress past the end is held at 1, which is what keeps a finished segment at its target
    // until a later one takes over.
    p = std::clamp(p, 0.0, 1.0);
    switch (curve) {
    case Curve::easeInOut: return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(p);
    case Curve::easeOut: return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(p);
    default: return p;
    }
}

// One animated number: each segment moves it from wherever the earlier ones
// had it at the segment's start to its target.
class Track {
public:
    explicit Track(double rest) : m_rest(rest) {}
    // Append segments in order of their start: once a segment has started, it replaces the result
    // of those before it in the list, even if they are still moving.
    Track& to(qint64 start, qint64 duration, Curve curve, double target, int repeats = 1, double damping = 1.0) {
        m_segments.append({start, duration, curve, damping, repeats, target});
        return *this;
    }
    double at(qint64 t) const { return valueAt(int(m_segments.size()), t); }

private:
    // Value at `t` using the first `count` segments. A segment's starting value is found by
    // recursion over the segments before it, evaluated at its own start, so an interrupted move
    // continues from where it was. The rotation of `spinAndPulse` at 950 ms, for example, starts
    // from 360 (reached at 500 ms), is halfway through the 300 ms return that began at 800 ms, and
    // gives 180.
    double valueAt(int count, qint64 t) const {
        double v = m_rest;
        for (int i = 0; i < count; ++i) {
            const Segment& s = m_segments[i];
            if (t < s.start)
                continue;
            const double from = valueAt(i, s.start);
            const double e = double(t - s.start);
            double p;
            if (s.curve == Curve::spring)
                p = spring(e / 1000.0, s.duration / 1000.0, s.damping);
            else if (s.repeats > 1) {
                // Once all passes are over the target holds, whichever way the last pass ran. Two
                // passes of 300 ms from 1.0 to 1.15 are back near 1.0 just before 600 ms and read
                // 1.15 from 600 ms on. A zero duration also ends here, before the divisions below.
                if (e >= double(s.duration) * s.repeats) {
                    v = s.target;
                    continue;
                }
                const int cycle = int(e / double(s.duration));
                const double frac = e / double(s.duration) - cycle;
                // Even passes run forward and odd ones backward. At 450 ms with 300 ms passes,
                // `cycle` is 1 and `frac` 0.5, so the value is halfway back.
                p = ease(s.curve, cycle % 2 == 0 ? frac : 1.0 - frac);
            } else
                p = s.duration <= 0 ? 1.0 : ease(s.curve, e / double(s.duration));
            v = from + (s.target - from) * p;
        }
        return v;
    }

    double m_rest;
    QList<Segment> m_segments;
};

// An animated colour: clear ends take the other end's hue, so a tint fades
// in and out instead of passing through black.
class ColorTrack {
public:
    ColorTrack& to(qint64 start, qint64 duration, Curve curve, const QColor& target, double damping = 1.0) {
        m_segments.append({start, duration, curve, target, damping});
        return *this;
    }
    QColor at(qint64 t) const { return valueAt(int(m_segments.size()), t); }

private:
    struct Seg {
        qint64 start, duration;
        Curve curve;
        QColor target;
        double damping;
    };
    // Works as `Track::valueAt` does, without repeats, and starts from a clear colour.
    QColor valueAt(int count, qint64 t) const {
        QColor v = Qt::transparent;
        for (int i = 0; i < count; ++i) {
            const Seg& s = m_segments[i];
            if (t < s.start)
                continue;
            QColor from = valueAt(i, s.start);
            QColor target = s.target;
            // The hue is borrowed before mixing, so fading from clear to blue changes the alpha
            // and leaves the hue alone. `from` is settled first; if both ends are clear, the
            // result stays clear.
            if (from.alpha() == 0)
                from = QColor(target.red(), target.green(), target.blue(), 0);
            if (target.alpha() == 0)
                target = QColor(from.red(), from.green(), from.blue(), 0);
            const double e = double(t - s.start);
            const double p = s.curve == Curve::spring ? spring(e / 1000.0, s.duration / 1000.0, s.damping)
                                                      : (s.duration <= 0 ? 1.0 : ease(s.curve, e / double(s.duration)));
            // A spring's `p` can exceed 1, and `fromRgbF` accepts channels from 0 to 1, so the
            // overshoot is cut off here.
            const auto mix = [p](double a, double b) { return std::clamp(a + (b - a) * p, 0.0, 1.0); };
            v = QColor::fromRgbF(float(mix(from.redF(), target.redF())), float(mix(from.greenF(), target.greenF())),
                                 float(mix(from.blueF(), target.blueF())), float(mix(from.alphaF(), target.alphaF())));
        }
        return v;
    }
    QList<Seg> m_segments;
};

QColor blue(double a) { return QColor::fromRgbF(0.0f, 0.48f, 1.0f, float(a)); }
QColor green(double a) { return QColor::fromRgbF(0.2f, 0.78f, 0.35f, float(a)); }

}  // namespace

namespace CardAnimation {

QString typeName(CompletionAnimationType type) {
    switch (type) {
    case CompletionAnimationType::spinAndPulse: return QStringLiteral("spinAndPulse");
    case CompletionAnimationType::bounceAndGlow: return QStringLiteral("bounceAndGlow");
    case CompletionAnimationType::particleBurst: return QStringLiteral("particleBurst");
    case CompletionAnimationType::checkmarkConfetti: return QStringLiteral("checkmarkConfetti");
    case CompletionAnimationType::glowPulse: return QStringLiteral("glowPulse");
    }
    // Reached for a value outside the enumeration, which gets an empty name.
    return {};
}

QList<CompletionAnimationType> allTypes() {
    return {CompletionAnimationType::spinAndPulse, CompletionAnimationType::bounceAndGlow,
            CompletionAnimationType::particleBurst, CompletionAnimationType::checkmarkConfetti,
            CompletionAnimationType::glowPulse};
}

CompletionAnimationType randomType() {
    // The bound must equal the length of `allTypes()`: a larger one could index past the list, a
    // smaller one would leave types out.
    return allTypes().at(int(QRandomGenerator::global()->bounded(5)));
}

// `bounceAndGlow` and `glowPulse` share the glow text through the default case.
QString announcementKey(CompletionAnimationType type) {
    switch (type) {
    case CompletionAnimationType::spinAndPulse: return QStringLiteral("task.animation.spin");
    case CompletionAnimationType::particleBurst: return QStringLiteral("task.animation.particles");
    case CompletionAnimationType::checkmarkConfetti: return QStringLiteral("task.animation.checkmark");
    default: return QStringLiteral("task.animation.glow");
    }
}

qint64 restMs(CompletionAnimationType type) {
    switch (type) {
    case CompletionAnimationType::checkmarkConfetti: return 1000;
    case CompletionAnimationType::glowPulse: return 1200;
    default: return 800;
    }
}

qint64 settledMs(CompletionAnimationType type) {
    // The 300 ms are the closing segments that `sample` starts at `restMs`, so `spinAndPulse`
    // settles at 1100 ms and `glowPulse` at 1500 ms. The checkmark's closing segments run from 600
    // to 1000 ms and end together with its rest time. Changing a closing segment in `sample` means
    // changing this too, or the movement is cut short.
    return type == CompletionAnimationType::checkmarkConfetti ? 1000 : restMs(type) + 300;
}

QList<Particle> makeParticles(int count) {
    QList<Particle> out;
    // A negative count reserves nothing and yields an empty list.
    out.reserve(qMax(0, count));
    QRandomGenerator* random = QRandomGenerator::global();
    for (int i = 0; i < count; ++i) {
        const double angle = random->bounded(2.0 * M_PI);
        // The draw is below 1, so distances run from 20 up to just under 60. An angle of pi/2 with
        // a draw of 0.5 gives a target of about (0, 40).
        const double distance = 20.0 + random->generateDouble() * 40.0;
        out.append({QPointF(std::cos(angle) * distance, std::sin(angle) * distance), random->generateDouble()});
    }
    return out;
}

// Exact comparison of the doubles works because `sample` returns untouched defaults once an
// animation has settled.
bool Values::atRest() const {
    return !playing && state == CompletionAnimationState::idle && rotation == 0.0 && pulseScale == 1.0 &&
           !showParticles && !showCheckmark && checkmarkOpacity == 0.0 && checkmarkScale == 0.0 &&
           glowIntensity == 0.0 && background.alpha() == 0;
}

Values sample(CompletionAnimationType type, qint64 t) {
    Values v;
    // Outside the animation's span the defaults are returned, so a settled run and a task without
    // a run look the same.
    if (t < 0 || t >= settledMs(type))
        return v;
    // `playing` turns false at `restMs`, while the closing segments still move the values until
    // `settledMs`.
    v.playing = t < restMs(type);
    switch (type) {
    case CompletionAnimationType::spinAndPulse:
        v.rotation = Track(0).to(0, 500, Curve::easeInOut, 360).to(800, 300, Curve::easeInOut, 0).at(t);
        v.pulseScale = Track(1).to(0, 300, Curve::easeInOut, 1.15, 2).to(800, 300, Curve::easeInOut, 1.0).at(t);
        break;
    case CompletionAnimationType::bounceAndGlow:
        v.state = t < 200 ? CompletionAnimationState::bouncing
                : t < 800 ? CompletionAnimationState::completed
                          : CompletionAnimationState::idle;
        // The second spring starts at 200 ms, before the first has settled, and takes over from
        // the scale reached by then.
        v.stateScale = Track(1)
                           .to(0, 400, Curve::spring, 1.2, 1, 0.6)
                           .to(200, 300, Curve::spring, 0.95, 1, 0.7)
                           .to(800, 300, Curve::easeOut, 1.0)
                           .at(t);
        v.background = ColorTrack()
                           .to(0, 400, Curve::spring, blue(0.3), 0.6)
                           .to(200, 300, Curve::spring, green(0.3), 0.7)
                           .to(800, 300, Curve::easeOut, Qt::transparent)
                           .at(t);
        break;
    case CompletionAnimationType::particleBurst:
        v.background =
            ColorTrack().to(0, 300, Curve::spring, green(0.3), 0.7).to(800, 300, Curve::easeOut, Qt::transparent).at(t);
        v.showParticles = true;
        v.particleLayerOpacity = Track(0).to(0, 350, Curve::easeInOut, 1).to(800, 300, Curve::easeOut, 0).at(t);
        // The dots arrive at 600 ms and stay at their targets while the layer fades from 800 ms.
        v.particleProgress = Track(0).to(0, 600, Curve::easeOut, 1).at(t);
        break;
    case CompletionAnimationType::checkmarkConfetti:
        v.showCheckmark = true;
        v.checkmarkScale = Track(0).to(0, 300, Curve::spring, 1.2, 1, 0.6).to(600, 400, Curve::easeOut, 0.8).at(t);
        v.checkmarkOpacity = Track(0).to(0, 300, Curve::spring, 1.0, 1, 0.6).to(600, 400, Curve::easeOut, 0).at(t);
        // The opacity spring has damping 0.6 and overshoots its target of 1.0, so it is cut back
        // to the valid range.
        v.checkmarkOpacity = std::clamp(v.checkmarkOpacity, 0.0, 1.0);
        v.pulseScale = Track(1).to(100, 200, Curve::easeInOut, 1.1).to(600, 400, Curve::easeOut, 1.0).at(t);
        v.background =
            ColorTrack().to(0, 400, Curve::easeInOut, green(0.2)).to(600, 400, Curve::easeOut, Qt::transparent).at(t);
        break;
    case CompletionAnimationType::glowPulse:
        v.glowIntensity = Track(0).to(0, 300, Curve::easeInOut, 15, 3).to(1200, 300, Curve::easeOut, 0).at(t);
        v.pulseScale = Track(1).to(0, 400, Curve::easeInOut, 1.05, 2).to(1200, 300, Curve::easeOut, 1.0).at(t);
        v.background =
            ColorTrack().to(0, 500, Curve::easeInOut, blue(0.1)).to(1200, 300, Curve::easeOut, Qt::transparent).at(t);
        break;
    }
    return v;
}

double breathingScale(qint64 elapsedMs) {
    if (elapsedMs <= 0)
        return 1.0;
    // A triangle wave over 4 s, eased afterwards: 1000 ms and 3000 ms both give `p` 0.5 and a
    // scale of 1.015, and 2000 ms gives the peak of 1.03.
    const qint64 phase = elapsedMs % 4000;
    const double p = phase < 2000 ? phase / 2000.0 : (4000 - phase) / 2000.0;
    return 1.0 + 0.03 * ease(Curve::easeInOut, p);
}

}  // namespace CardAnimation

// Keeps time on Qt's animation clock while anything plays.
class CardAnimator::Ticker : public QAbstractAnimation {
public:
    explicit Ticker(CardAnimator* owner) : QAbstractAnimation(owner), m_owner(owner) {}
    // A duration of -1 tells Qt that the length is undefined, so the ticker runs until `stop()` is
    // called.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override { m_owner->tick(); }

private:
    CardAnimator* m_owner;
};

CardAnimator::CardAnimator(QObject* parent)
    : QObject(parent), m_ticker(new Ticker(this)), m_chooser(CardAnimation::randomType) {
    Motion::prepareClockStart();
}

CardAnimator::~CardAnimator() = default;

// While the ticker runs, its own time is added to `m_base`; while it is stopped, `m_base` alone
// counts. A restarted ticker counts from 0 again, so `m_base` has to take in the elapsed time
// before each stop.
qint64 CardAnimator::now() const {
    return m_base + (m_ticker->state() == QAbstractAnimation::Running ? m_ticker->currentTime() : 0);
}

// Measured against `restMs`, not `settledMs`: during the closing movement a card no longer counts
// as playing and can start a new animation.
bool CardAnimator::isPlaying(const QString& taskId) const {
    auto it = m_runs.constFind(taskId);
    return it != m_runs.cend() && elapsed(it->start) < CardAnimation::restMs(it->type);
}

bool CardAnimator::playCompletion(const QString& taskId) {
    // Tested here as well as in `play`, so that a dropped request neither calls the chooser nor
    // schedules the completion text.
    if (isPlaying(taskId))
        return false;
    play(taskId, m_chooser());
    const QString text = StringTables::shared().string(QStringLiteral("task.animation.completed"), QStringLiteral("KanbanCard"));
    Scheduler::shared().schedule(completionAnnouncementDelayMs, &Announcer::shared(),
                                 [text] { Announcer::shared().announce(text, Announcer::Priority::High); });
    return true;
}

bool CardAnimator::play(const QString& taskId, CompletionAnimationType type) {
    if (isPlaying(taskId))
        return false;
    // The start is read before the ticker may be started. With a stopped ticker it equals
    // `m_base`, and the ticker then counts from 0, so the run begins at elapsed time 0.
    Run run{type, now(), {}};
    if (type == CompletionAnimationType::particleBurst)
        run.particles = CardAnimation::makeParticles(CardAnimation::particleCount);
    // Replaces a run of the same task that is still in its closing movement.
    m_runs.insert(taskId, run);
    const QString text =
        StringTables::shared().string(CardAnimation::announcementKey(type), QStringLiteral("KanbanCard"));
    Scheduler::shared().schedule(announcementDelayMs, &Announcer::shared(),
                                 [text] { Announcer::shared().announce(text, Announcer::Priority::High); });
    emit frameRequested(taskId);
    ensureTicking();
    return true;
}

CardAnimation::Values CardAnimator::values(const QString& taskId) const {
    auto it = m_runs.constFind(taskId);
    if (it == m_runs.cend())
        return {};
    return CardAnimation::sample(it->type, elapsed(it->start));
}

QList<CardAnimation::Particle> CardAnimator::particles(const QString& taskId) const {
    auto it = m_runs.constFind(taskId);
    return it == m_runs.cend() ? QList<CardAnimation::Particle>{} : it->particles;
}

void CardAnimator::setBreathingTask(const std::optional<QString>& taskId) {
    // Setting the same task again keeps its phase instead of restarting the breath.
    if (taskId == m_breathing)
        return;
    const std::optional<QString> previous = m_breathing;
    m_breathing = taskId;
    m_breathingStart = now();
    // `m_breathing` has already changed, so the previous card reads a scale of 1.0 when it
    // repaints. With no new task, the ticker is left for `tick` to stop.
    if (previous)
        emit frameRequested(*previous);
    if (taskId) {
        emit frameRequested(*taskId);
        ensureTicking();
    }
}

double CardAnimator::breathingScale(const QString& taskId) const {
    return m_breathing == taskId ? CardAnimation::breathingScale(elapsed(m_breathingStart)) : 1.0;
}

void CardAnimator::ensureTicking() {
    if (m_ticker->state() == QAbstractAnimation::Running)
        return;
    // Read before `start()`, so the answer describes the clock as it was without this ticker.
    const bool clockIdle = MotionTracker::shared().isSettled();
    m_ticker->start();
    // The first frame is the one painted now; the next comes a frame later.
    if (clockIdle)
        Motion::startClockNow();
}

void CardAnimator::tick() {
    const qint64 at = now();
    // Every running card gets a frame; a run that has settled gets its last
    // one (at rest) and is dropped.
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        // The key is copied because `erase` removes the entry, and the signal is sent afterwards,
        // so a receiver asking for `values` finds no run and paints the card at rest. A directly
        // connected slot must not start an animation here, since an insert can invalidate the
        // iterator.
        const QString id = it.key();
        const bool settled = at - it->start >= CardAnimation::settledMs(it->type);
        if (settled)
            it = m_runs.erase(it);
        else
            ++it;
        emit frameRequested(id);
    }
    if (m_breathing)
        emit frameRequested(*m_breathing);
    // Nothing plays: the ticker stops, on the next turn of the loop. Stopped
    // inside its own update, its next start could be handed the time that
    // passed while it stood still, and the next animation would skip ahead.
    if (m_runs.isEmpty() && !m_breathing && m_ticker->state() == QAbstractAnimation::Running) {
        QMetaObject::invokeMethod(this, [this] {
            // Tested again because an animation may have started, or an earlier queued call may
            // have stopped the ticker, since this call was queued.
            if (m_runs.isEmpty() && !m_breathing && m_ticker->state() == QAbstractAnimation::Running) {
                // Must come before `stop()`: afterwards `now()` no longer adds the ticker's time,
                // and the clock would fall back to the previous base.
                m_base = now();
                m_ticker->stop();
            }
        }, Qt::QueuedConnection);
    }
}
