#include "ui/card/CardMotion.h"

#include "ui/common/FrameClock.h"

namespace {

// One frame of the animation clock.
constexpr qint64 frameMs = FrameClock::periodMs;

}  // namespace

const MotionCurve& CardMotion::curve(Channel channel) {
    // Made once: a spring finds its settling time by walking its curve.
    static const std::array<MotionCurve, channelCount> curves = {
        MotionCurve::easeOut(150),          // selection
        MotionCurve::easeOut(300),          // flag
        MotionCurve::easeInOut(150),        // source dot hover
        MotionCurve::easeInOut(150),        // project chip hover
        MotionCurve::easeInOut(200),        // tag chip hover
        MotionCurve::spring(0.15, 0.85),    // drag
        MotionCurve::easeOut(200),          // name hover
    };
    return curves[size_t(channel)];
}

CardMotion::CardMotion(QObject* parent) : QObject(parent), m_ticker(new Ticker(this)) { Motion::prepareClockStart(); }

CardMotion::~CardMotion() {
    if (m_ticker->state() == QAbstractAnimation::Running)
        MotionTracker::shared().ended();
}

qint64 CardMotion::elapsed(const Track& track, qint64 at) {
    // A frame more than since it started, so the frame painted as a move
    // starts already shows it under way rather than where it stood (the
    // ticker's first tick comes a frame later). The curve is the same.
    return at - track.start + frameMs;
}

qint64 CardMotion::now() const {
    return m_base + (m_ticker->state() == QAbstractAnimation::Running ? m_ticker->currentTime() : 0);
}

double CardMotion::valueAt(const Track& track, Channel channel, qint64 at) const {
    const double to = track.on ? 1.0 : 0.0;
    if (!track.moving)
        return to;
    return track.from + (to - track.from) * curve(channel).progress(double(elapsed(track, at)));
}

double CardMotion::level(const QString& taskId, Channel channel, bool on, bool animated) {
    auto it = m_cards.find(taskId);
    if (it == m_cards.end()) {
        // First seen: at rest in the state it has.
        if (m_cards.size() > 200000 && m_moving == 0)
            m_cards.clear();
        Card card;
        for (int i = 0; i < channelCount; ++i)
            card.tracks[size_t(i)].on = false;
        card.tracks[size_t(channel)].on = on;
        // The other channels take their first state when first asked for.
        for (int i = 0; i < channelCount; ++i)
            if (i != int(channel))
                card.tracks[size_t(i)].start = -1;
        m_cards.insert(taskId, card);
        return on ? 1.0 : 0.0;
    }
    Track& track = it->tracks[size_t(channel)];
    if (track.start < 0) {
        track = Track{0.0, on, 0, false};
        return on ? 1.0 : 0.0;
    }
    const qint64 at = now();
    if (track.on != on && !animated) {
        // Lands where it goes; a move under way ends here too.
        if (track.moving)
            --m_moving;
        track = Track{0.0, on, at, false};
        return on ? 1.0 : 0.0;
    }
    if (track.on != on) {
        const double shown = valueAt(track, channel, at);
        if (!track.moving)
            ++m_moving;
        track = Track{shown, on, at, true};
        m_movingIds.insert(taskId);
        if (m_ticker->state() != QAbstractAnimation::Running) {
            const bool clockIdle = MotionTracker::shared().isSettled();
            MotionTracker::shared().began();
            m_ticker->start();
            // The move starts in the paint of its first frame; the clock's
            // next frame is one period after it, not after the flush.
            if (clockIdle)
                Motion::startClockNow();
        }
        return valueAt(track, channel, at);
    }
    return valueAt(track, channel, at);
}

double CardMotion::shownLevel(const QString& taskId, Channel channel, bool on) const {
    auto it = m_cards.constFind(taskId);
    if (it == m_cards.cend())
        return on ? 1.0 : 0.0;
    const Track& track = it->tracks[size_t(channel)];
    if (track.start < 0 || track.on != on)
        return on ? 1.0 : 0.0;
    return valueAt(track, channel, now());
}

bool CardMotion::isMoving(const QString& taskId) const {
    auto it = m_cards.constFind(taskId);
    if (it == m_cards.cend())
        return false;
    for (const Track& track : it->tracks)
        if (track.moving)
            return true;
    return false;
}

void CardMotion::tick() {
    const qint64 at = now();
    const QSet<QString> frames = m_movingIds;
    for (const QString& id : frames) {
        auto it = m_cards.find(id);
        bool moving = false;
        if (it != m_cards.end()) {
            for (int i = 0; i < channelCount; ++i) {
                Track& track = it->tracks[size_t(i)];
                if (!track.moving)
                    continue;
                if (elapsed(track, at) >= curve(Channel(i)).durationMs()) {
                    track.moving = false;
                    --m_moving;
                } else {
                    moving = true;
                }
            }
        }
        if (!moving)
            m_movingIds.remove(id);
    }
    if (m_moving <= 0) {
        m_moving = 0;
        m_base = at;
        m_ticker->stop();
        MotionTracker::shared().ended();
    }
    // Every card that moved gets a frame, its last one at rest.
    for (const QString& id : frames)
        emit frameRequested(id);
}
