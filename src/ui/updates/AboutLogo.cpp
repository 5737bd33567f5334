/*
 * Paints a looping animation as a function of elapsed time. The timer only asks for repaints; each
 * paint reads the clock once and passes that time to the static functions that place the rings and
 * symbols, so late or dropped frames do not slow the motion. Showing the widget starts the timer
 * and hiding it stops it, while the clock runs on. Symbols come from a pixmap cache that is
 * emptied when the device pixel ratio changes.
 */
#include "ui/updates/AboutLogo.h"

#include "platform/IconMap.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {
const QColor logoBlue(0x0A, 0x84, 0xFF);
constexpr double ringPeriod = 1.5;
constexpr double ringDelayStep = 0.3;
constexpr double centralPeriod = 20.0;
constexpr double orbitRadius = 60.0;
constexpr int frameIntervalMs = 33;

// Quadratic easing from 0 to 1, slow at both ends: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives
// 0.875.
double easeInOut(double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }
}  // namespace

AboutLogo::AboutLogo(QWidget* parent) : QWidget(parent) {
    // Room around the 200-point square for the rings as they grow: the
    // outermost reaches 1.4 times the square's radius, pen included.
    const int side = int(std::ceil(2.0 * ((logoSize / 2.0 - 1.0) * 1.4 + 1.0))) + 2;
    // With a 200 square this is 2 × (99 × 1.4 + 1) = 279.2, rounded up to 280, plus 2 spare: 282.
    setFixedSize(side, side);
    m_frameTimer.setInterval(frameIntervalMs);
    connect(&m_frameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// Repeating the current state returns early, so the motion does not jump back to its start.
// Switching on restarts the clock at zero; switching off repaints once in the resting pose.
void AboutLogo::setAnimating(bool animating) {
    if (animating == m_animating) return;
    m_animating = animating;
    if (animating) {
        m_clock.start();
        // While hidden only the clock starts; showEvent() starts the timer later.
        if (isVisible()) m_frameTimer.start();
    } else {
        m_frameTimer.stop();
    }
    update();
}

void AboutLogo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Animation that was switched off is switched on again by the next show, from time zero.
    if (!m_animating)
        setAnimating(true);
    else
        m_frameTimer.start();
}

void AboutLogo::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Nothing to draw while hidden; the motion resumes where time has got to.
    m_frameTimer.stop();
}

double AboutLogo::seconds() const { return m_animating && m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0.0; }

AboutLogo::RingState AboutLogo::ringState(int index, bool animating, double seconds) {
    const RingState rest{0.8, 0.8};
    if (!animating) return rest;
    const double local = seconds - ringDelayStep * index;
    if (local < 0) return rest;
    const double progress = easeInOut(std::fmod(local, ringPeriod) / ringPeriod);
    const double target = 1.0 + 0.2 * index;
    return {rest.scale + (target - rest.scale) * progress, rest.opacity * (1.0 - progress)};
}

double AboutLogo::centralRotation(bool animating, double seconds) {
    if (!animating) return 0.0;
    return 2 * std::numbers::pi * std::fmod(seconds, centralPeriod) / centralPeriod;
}

// The periods differ, so the symbols drift out of their even spacing. Symbol 1 rests at 72° and
// takes 9 s per turn, so after 2.25 s it is at 162°.
QPointF AboutLogo::orbitOffset(int index, bool animating, double seconds) {
    double theta = index * 2 * std::numbers::pi / orbitCount;
    if (animating) {
        const double period = 8.0 + index;
        theta += 2 * std::numbers::pi * std::fmod(seconds, period) / period;
    }
    return {orbitRadius * std::cos(theta), orbitRadius * std::sin(theta)};
}

QString AboutLogo::orbitSymbol(int index) {
    static const char* const names[orbitCount] = {"checkmark.circle", "tray.fill", "timer", "flag.fill", "tag"};
    // An index out of range is clamped to the first or last entry; orbitColor() does the same, and
    // the two tables must keep the same order.
    return QString::fromLatin1(names[qBound(0, index, orbitCount - 1)]);
}

QColor AboutLogo::orbitColor(int index) {
    static const QColor colors[orbitCount] = {QColor(0x30, 0xB0, 0x50), QColor(0xFF, 0x95, 0x00),
                                              QColor(0xF0, 0x3A, 0x30), QColor(0xE8, 0xB4, 0x00),
                                              QColor(0x0A, 0x84, 0xFF)};
    return colors[qBound(0, index, orbitCount - 1)];
}

void AboutLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    const double t = seconds();

    // Back to front: the rings, the central symbol, the orbiting symbols.
    for (int i = 0; i < ringCount; ++i) {
        const RingState ring = ringState(i, m_animating, t);
        if (ring.opacity <= 0.0) continue;
        QColor stroke = logoBlue;
        stroke.setAlphaF(0.3);
        painter.save();
        // Multiplies with the pen's own alpha: a resting ring shows at 0.8 × 0.3 = 0.24.
        painter.setOpacity(ring.opacity);
        painter.setPen(QPen(stroke, 2.0));
        painter.setBrush(Qt::NoBrush);
        const double radius = (logoSize / 2.0 - 1.0) * ring.scale;
        painter.drawEllipse(centre, radius, radius);
        painter.restore();
    }

    static const QString centralSymbol = QStringLiteral("brain.head.profile");
    const QPixmap central = symbolPixmap(centralSymbol, 80, logoBlue);
    painter.save();
    painter.translate(centre);
    // The origin is moved to the centre first so that the symbol turns about its own middle; the
    // painter wants degrees, hence the conversion from radians.
    painter.rotate(centralRotation(m_animating, t) * 180.0 / std::numbers::pi);
    painter.drawPixmap(QPointF(-40, -40), central);
    painter.restore();

    constexpr int orbitIconSize = 20;
    for (int i = 0; i < orbitCount; ++i) {
        const QPixmap icon = symbolPixmap(orbitSymbol(i), orbitIconSize, orbitColor(i));
        const QPointF at = centre + orbitOffset(i, m_animating, t);
        painter.drawPixmap(at - QPointF(orbitIconSize / 2.0, orbitIconSize / 2.0), icon);
    }
}

// The cache key is the name alone, so a symbol must be requested with the same size and colour
// each time; a second size or colour would get the first pixmap back.
QPixmap AboutLogo::symbolPixmap(const QString& name, int size, const QColor& color) {
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_pixmapRatio) {
        m_pixmaps.clear();
        m_pixmapRatio = ratio;
    }
    auto it = m_pixmaps.constFind(name);
    if (it == m_pixmaps.constEnd())
        it = m_pixmaps.insert(name, IconMap::shared().pixmap(name, QSize(size, size), color, ratio));
    return *it;
}
