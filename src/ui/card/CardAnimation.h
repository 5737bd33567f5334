#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <optional>

// The five celebrations a card plays when its task is completed.
enum class CompletionAnimationType { spinAndPulse, bounceAndGlow, particleBurst, checkmarkConfetti, glowPulse };
// The display states of a completion animation: scale 1.0 / 1.2 / 0.95 and
// a clear / blue / green tint.
enum class CompletionAnimationState { idle, bouncing, completed };

namespace CardAnimation {

QString typeName(CompletionAnimationType type);
QList<CompletionAnimationType> allTypes();
// One of the five, each equally likely.
CompletionAnimationType randomType();
// The announcement key of each type ("task.animation.spin", ...).
QString announcementKey(CompletionAnimationType type);
// When each type's state comes back to rest (ms after the start), and when
// its last change has finished moving on screen.
qint64 restMs(CompletionAnimationType type);
qint64 settledMs(CompletionAnimationType type);

// One dot of a particle burst: where it flies (relative to the card's centre)
// and its hue.
struct Particle {
    QPointF target;
    double hue = 0.0;
};
// `count` particles with random hues, directions and distances of 20-60 px.
QList<Particle> makeParticles(int count);
constexpr int particleCount = 200;
constexpr double particleSize = 6.0;

// The animated values of a card at one moment (the card state's fields as
// the screen shows them), at rest by default.
struct Values {
    bool playing = false;
    CompletionAnimationState state = CompletionAnimationState::idle;
    double rotation = 0.0;   // degrees, clockwise
    double pulseScale = 1.0;
    double stateScale = 1.0;  // the scale of `state`, moved smoothly
    bool showParticles = false;
    double particleProgress = 0.0;  // 0 at the centre, 1 at the targets
    double particleLayerOpacity = 0.0;
    bool showCheckmark = false;
    double checkmarkOpacity = 0.0;
    double checkmarkScale = 0.0;
    double glowIntensity = 0.0;  // glow radius in px, not zoomed
    QColor background = Qt::transparent;
    bool atRest() const;
};

// The values of an animation of `type` `elapsedMs` after it started.
Values sample(CompletionAnimationType type, qint64 elapsedMs);

// The breathing of the focused card in task focus mode: 1.0 to 1.03 and back,
// 2 s each way, eased, from `elapsedMs` after it started.
double breathingScale(qint64 elapsedMs);

}  // namespace CardAnimation

// Plays completion animations and the breathing of the focused card, per
// task id, on Qt's animation clock: their frames are the program's frames,
// and a test steps them with its stepped animation clock. Their spoken
// announcements wait on the shared scheduler. It only keeps time and
// values: the card delegate paints them and repaints a card while it moves
// (frameRequested). Nothing here takes input; a card is clickable and
// keyboard-usable while it animates.
class CardAnimator : public QObject {
    Q_OBJECT
public:
    // The length of a frame of the animation clock.
    static constexpr qint64 frameIntervalMs = 16;
    // The delay of every animation announcement.
    static constexpr qint64 announcementDelayMs = 100;
    // The completion's own words follow the animation's a moment later: an
    // announcement is the focused object's description, and a second one at
    // the same moment replaces the first before a screen reader reads it, so
    // the second would be heard twice and the first never.
    static constexpr qint64 completionAnnouncementDelayMs = 2 * announcementDelayMs;

    explicit CardAnimator(QObject* parent = nullptr);
    ~CardAnimator() override;

    // A random animation and the completion announcement; dropped (and not
    // announced) while the card already plays one. True when it started.
    bool playCompletion(const QString& taskId);
    // That animation, announced by its own key; dropped while one plays.
    bool play(const QString& taskId, CompletionAnimationType type);
    bool isPlaying(const QString& taskId) const;
    // The values to paint for a task now (at rest for a task that plays nothing).
    CardAnimation::Values values(const QString& taskId) const;
    // The particles of a task's running burst.
    QList<CardAnimation::Particle> particles(const QString& taskId) const;

    // The focused task of task focus mode breathes; none stops it.
    void setBreathingTask(const std::optional<QString>& taskId);
    std::optional<QString> breathingTask() const { return m_breathing; }
    double breathingScale(const QString& taskId) const;

    // Tests pick the animations `playCompletion` would choose at random.
    void setTypeChooser(std::function<CompletionAnimationType()> chooser) { m_chooser = std::move(chooser); }

signals:
    // A task's card moved: repaint it.
    void frameRequested(const QString& taskId);

private:
    class Ticker;
    struct Run {
        CompletionAnimationType type;
        qint64 start;  // on now()'s scale
        QList<CardAnimation::Particle> particles;
    };
    // The animation clock's time as this animator counts it, in ms: it
    // moves while anything plays and stands still in between.
    qint64 now() const;
    qint64 elapsed(qint64 start) const { return now() - start; }
    void tick();
    void ensureTicking();

    QHash<QString, Run> m_runs;
    std::optional<QString> m_breathing;
    qint64 m_breathingStart = 0;
    Ticker* m_ticker = nullptr;
    // The time at which the ticker last stopped.
    qint64 m_base = 0;
    std::function<CompletionAnimationType()> m_chooser;
};
