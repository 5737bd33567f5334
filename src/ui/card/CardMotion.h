#pragma once

#include "ui/common/Motion.h"

#include <QAbstractAnimation>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>

// The small changes of a card's look that ease instead of jumping: the
// selection outline and tint (ease-out 0.15 s), the flag's tilt, scale and
// shadow (ease-out 0.3 s), the source dot growing under the pointer
// (ease-in-out 0.15 s), the project chip's hover (ease-in-out 0.15 s), the
// tag chip's (ease-in-out 0.2 s), the highlight behind the name under the
// pointer (ease-out 0.2 s) and the deeper shadow of a dragged card (a
// spring of 0.15 s response and 0.85 damping, which passes its target a
// little). Each is a level from 0 (off) to 1 (on) per task.
//
// The painter asks for a card's levels with the state it paints; a state
// different from the last one asked for starts a move from the level shown
// now. One timer of Qt's animation clock runs while any card moves and asks
// for a repaint of just that card's rectangle (frameRequested): nothing is
// laid out again. A card painted for the first time starts at rest.
class CardMotion : public QObject {
    Q_OBJECT
public:
    enum class Channel {
        selection = 0,
        flag = 1,
        sourceDotHover = 2,
        projectChipHover = 3,
        tagChipHover = 4,
        drag = 5,
        nameHover = 6
    };
    static constexpr int channelCount = 7;
    static const MotionCurve& curve(Channel channel);

    explicit CardMotion(QObject* parent = nullptr);
    ~CardMotion() override;

    // The level to paint for `taskId` whose state is now `on`; a change of
    // state starts its move, or, without `animated`, lands at once.
    double level(const QString& taskId, Channel channel, bool on, bool animated = true);
    // The level shown now, without starting anything: `on` for a card whose
    // last asked-for state is not `on` or that was never painted.
    double shownLevel(const QString& taskId, Channel channel, bool on) const;
    bool isMoving(const QString& taskId) const;
    bool isSettled() const { return m_moving == 0; }

signals:
    // A moving card's look changed: repaint it.
    void frameRequested(const QString& taskId);

private:
    struct Track {
        double from = 0.0;
        bool on = false;
        qint64 start = 0;
        bool moving = false;
    };
    struct Card {
        std::array<Track, channelCount> tracks;
    };
    // How far into its move a track is at `at`.
    static qint64 elapsed(const Track& track, qint64 at);
    // Keeps time on Qt's animation clock while anything moves.
    class Ticker : public QAbstractAnimation {
    public:
        explicit Ticker(CardMotion* owner) : QAbstractAnimation(owner), m_owner(owner) {}
        int duration() const override { return -1; }

    protected:
        void updateCurrentTime(int) override { m_owner->tick(); }

    private:
        CardMotion* m_owner;
    };

    qint64 now() const;
    double valueAt(const Track& track, Channel channel, qint64 at) const;
    void tick();

    QHash<QString, Card> m_cards;
    QSet<QString> m_movingIds;
    Ticker* m_ticker;
    qint64 m_base = 0;
    int m_moving = 0;
};
