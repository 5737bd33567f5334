/*
 * Paints a work-in-progress bar with its count, percentage and status emoji, and speaks the same
 * facts to assistive technology. Colours, texts and fill are worked out on demand from the count
 * and the shared settings. A new count or a changed threshold goes through settingsChanged, which
 * compares the over-limit state with the remembered one to start or end the pulse. While the gauge
 * is shown, a tick that keeps rescheduling itself flips the pulse, and a fade animation carries
 * the fill's opacity to each new target.
 */
#include "ui/board/WIPGaugeView.h"

#include "core/board/WIPGaugeSettings.h"
#include "ui/board/BoardColors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The gauge is one element for the screen reader: a label, a spoken value
// and a hint.
class GaugeAccessible : public QAccessibleWidget {
public:
    explicit GaugeAccessible(WIPGaugeView* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}
    // Name, value and description are computed at each query, so a reader gets the current count
    // without a copy kept here.
    QString text(QAccessible::Text t) const override {
        auto* gauge = static_cast<WIPGaugeView*>(widget());
        switch (t) {
        case QAccessible::Name: return QStringLiteral("Work in progress gauge");
        case QAccessible::Value: return gauge->accessibilityValue();
        case QAccessible::Description: return gauge->accessibilityHint();
        default: return QAccessibleWidget::text(t);
        }
    }
    int childCount() const override { return 0; }
};

// Qt offers every factory the class names of an object, so null for other names leaves them to the
// other factories. The name test is also what makes the static_cast valid.
QAccessibleInterface* gaugeFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("WIPGaugeView") && object && object->isWidgetType())
        return new GaugeAccessible(static_cast<WIPGaugeView*>(object));
    return nullptr;
}

QFont sizedFont(const QFont& base, int pixelSize, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont emojiFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(13);
    font.setFamilies({QStringLiteral("Noto Color Emoji"), base.family()});
    return font;
}

}  // namespace

WIPGaugeView::WIPGaugeView(int wipCount, WIPGaugeSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_count(wipCount) {
    // The static initializer runs for the first gauge only; the one factory then serves all later
    // gauges.
    static const bool installed = [] {
        QAccessible::installFactory(gaugeFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("wipGauge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Taking the starting state here keeps a gauge built over the limit from counting as a
    // crossing at its first update. showEvent starts its pulse instead.
    m_wasOver = isOverLimit();
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(pulseFadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    connect(&settings, &WIPGaugeSettings::warnThresholdChanged, this, &WIPGaugeView::settingsChanged);
    connect(&settings, &WIPGaugeSettings::maxThresholdChanged, this, &WIPGaugeView::settingsChanged);
    syncAccessibility();
}

WIPGaugeView::~WIPGaugeView() {
    // The pending callback captures this, so it must not outlive the gauge. Zero means that no
    // tick is pending.
    if (m_tick)
        Scheduler::shared().cancel(m_tick);
}

void WIPGaugeView::setWipCount(int count) {
    if (count == m_count)
        return;
    m_count = count;
    settingsChanged();
}

void WIPGaugeView::settingsChanged() {
    const bool wasOver = m_wasOver;
    m_wasOver = isOverLimit();
    // Only a crossing restarts or ends the pulse. A count rising further over the limit leaves the
    // running fade alone.
    if (wasOver != m_wasOver)
        overLimitChanged(wasOver);
    syncAccessibility();
    // The size hint depends on the percentage text and the emoji, both of which may just have
    // changed.
    updateGeometry();
    update();
}

void WIPGaugeView::overLimitChanged(bool wasOver) {
    // Called only on a change, so not having been over means being over now. Going back under
    // restores full opacity at once, without a fade.
    if (!wasOver)
        startPulseAnimation();
    else
        setPulse(false, false);
}

bool WIPGaugeView::isOverLimit() const { return m_settings.isOverLimit(m_count); }

double WIPGaugeView::progress() const { return m_settings.calculateProgress(m_count); }

QColor WIPGaugeView::fillColor() const { return m_settings.gaugeColor(m_count); }

// Progress is clamped to 0...1: 1.4 fills the bar and no more, and a negative value draws nothing.
double WIPGaugeView::fillWidth() const { return gaugeWidth * std::min(std::max(progress(), 0.0), 1.0); }

QString WIPGaugeView::gaugeText() const {
    return QStringLiteral("%1/%2 WIP").arg(QString::number(m_count), QString::number(m_settings.maxThreshold()));
}

QString WIPGaugeView::percentageText() const { return m_settings.capacityPercentage(m_count); }

QColor WIPGaugeView::percentageColor() const {
    if (isOverLimit())
        return BoardColors::red();
    if (m_settings.isWarning(m_count))
        return BoardColors::orange();
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    return secondary;
}

QString WIPGaugeView::statusEmoji() const {
    const int m = m_settings.maxThreshold();
    // The order of the tests matters. With a maximum of 5 and a warning threshold of 4, a count of
    // 6 gives the fire, 5 the warning sign, 3 the check mark, and 4 falls through to the lightning
    // bolt.
    if (m_count > m)
        return QStringLiteral("\U0001F525");
    if (m_count == m)
        return QStringLiteral("\u26A0\uFE0F");
    if (m_count < m_settings.warnThreshold())
        return QStringLiteral("\u2705");
    return QStringLiteral("\u26A1\uFE0F");
}

QString WIPGaugeView::statusDescription() const {
    const int m = m_settings.maxThreshold();
    // Same tests in the same order as statusEmoji; change both together, or the spoken status will
    // no longer match the picture.
    if (m_count > m)
        return QStringLiteral("Overloaded");
    if (m_count == m)
        return QStringLiteral("At maximum capacity");
    if (m_count < m_settings.warnThreshold())
        return QStringLiteral("Healthy level");
    return QStringLiteral("Approaching capacity");
}

QString WIPGaugeView::accessibilityValue() const {
    // One arg call fills all three places in a single pass, so a percent sign inside the inserted
    // percentage cannot be taken for another placeholder.
    return QStringLiteral("%1 work items in progress, which is %2 of capacity. Status: %3")
        .arg(QString::number(m_count), percentageText(), statusDescription());
}

QString WIPGaugeView::accessibilityHint() const {
    const QString m = QString::number(m_settings.maxThreshold());
    if (isOverLimit())
        return QStringLiteral("Work in progress exceeds maximum threshold of %1. Consider completing some tasks "
                              "before starting new ones.")
            .arg(m);
    if (m_settings.isWarning(m_count))
        return QStringLiteral("Work in progress approaching maximum threshold. Current limit is %1.").arg(m);
    return QStringLiteral("Work in progress within acceptable range. Maximum threshold is %1.").arg(m);
}

void WIPGaugeView::syncAccessibility() {
    setAccessibleName(QStringLiteral("Work in progress gauge"));
    setAccessibleDescription(accessibilityHint());
    setToolTip(accessibilityValue());
    // The accessible object computes its value when asked, so a listening reader has to be told
    // that it is time to ask again.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibilityValue());
        QAccessible::updateAccessibility(&event);
    }
}

QSize WIPGaugeView::sizeHint() const {
    // Measured on the text shown now, so a count far over the limit widens
    // the gauge instead of running into its neighbours.
    const QFontMetrics percent(sizedFont(font(), 12, QFont::DemiBold));
    // These widths mirror the offsets in paintEvent and must change with them. A percentage 30 px
    // wide with a 24 px emoji needs 30 + 1 + 4 + 24 + 2 = 61; narrow pairs are raised to 50.
    const int group = std::max(50, percent.horizontalAdvance(percentageText()) + 1 + 4 + emojiWidth() + 2);
    return {gaugeWidth + 8 + group, std::max(gaugeHeight, QFontMetrics(emojiFont(font())).height()) + 4};
}

QSize WIPGaugeView::minimumSizeHint() const { return sizeHint(); }

int WIPGaugeView::emojiWidth() const {
    return std::max(24, QFontMetrics(emojiFont(font())).horizontalAdvance(statusEmoji()));
}

void WIPGaugeView::startPulseAnimation() { setPulse(true, true); }

// Sets the pulse phase and moves the opacity to match: 0.6 when on and over the limit, otherwise
// 1.0.
void WIPGaugeView::setPulse(bool on, bool animated) {
    m_pulse = on;
    const double target = on && isOverLimit() ? 0.6 : 1.0;
    // Stopped in both cases, since a fade still running would overwrite the opacity set directly
    // below.
    m_fade->stop();
    if (animated && isVisible()) {
        // Starting from the present opacity lets a fade cut short turn around without a jump.
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(target);
        m_fade->start();
    } else {
        m_opacity = target;
        update();
    }
}

void WIPGaugeView::scheduleTick() {
    m_tick = Scheduler::shared().schedule(pulseIntervalMs, this, [this] {
        // The id is cleared first because this tick has fired and can no longer be cancelled;
        // scheduleTick then stores the next one. The chain runs until hideEvent or the destructor
        // cancels it.
        m_tick = 0;
        tick();
        scheduleTick();
    });
}

void WIPGaugeView::tick() {
    // Ticks go on below the limit but change nothing, so a later crossing finds the timer already
    // running.
    if (isOverLimit())
        setPulse(!m_pulse, true);
}

void WIPGaugeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A second show event must not start a second chain: its id would replace the first, which
    // could then no longer be cancelled.
    if (!m_tick)
        scheduleTick();
    // Also covers a limit crossed while hidden, when setPulse changes the opacity without a fade.
    if (isOverLimit())
        startPulseAnimation();
}

void WIPGaugeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_tick)
        Scheduler::shared().cancel(m_tick);
    // Cleared so that the next showEvent starts a new chain.
    m_tick = 0;
}

void WIPGaugeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred vertically, because the emoji's font can make the widget taller than the bar.
    const QRectF bar(0, (height() - gaugeHeight) / 2.0, gaugeWidth, gaugeHeight);
    const double radius = 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2c, 0x3e, 0x50));
    painter.drawRoundedRect(bar, radius, radius);
    const double width = fillWidth();
    if (width > 0) {
        // The save and restore pair keeps the pulse opacity and the clip off the texts drawn
        // afterwards.
        painter.save();
        painter.setOpacity(isOverLimit() ? m_opacity : 1.0);
        painter.setBrush(fillColor());
        const QRectF fill(bar.left(), bar.top(), width, gaugeHeight);
        // A sliver narrower than the corners is clipped to the bar's shape.
        QPainterPath clip;
        clip.addRoundedRect(bar, radius, radius);
        painter.setClipPath(clip);
        // The horizontal radius is at most half the fill: a 6 px sliver gets 3 instead of 10.
        painter.drawRoundedRect(fill, std::min(radius, width / 2), radius);
        painter.restore();
    }
    // The count over the bar, white with a soft dark shadow.
    painter.setFont(sizedFont(font(), 12, QFont::Medium));
    painter.setPen(QColor(0, 0, 0, 128));
    painter.drawText(bar.translated(0, 1), Qt::AlignCenter, gaugeText());
    painter.setPen(Qt::white);
    painter.drawText(bar, Qt::AlignCenter, gaugeText());

    const QFont percentFont = sizedFont(font(), 12, QFont::DemiBold);
    painter.setFont(percentFont);
    painter.setPen(percentageColor());
    const QFontMetrics metrics(percentFont);
    const QString percent = percentageText();
    // QRectF's right edge is exactly left plus width, so this is gaugeWidth + 8, as sizeHint
    // reckons.
    const double x = bar.right() + 8;
    painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(percent) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     percent);
    painter.setFont(emojiFont(font()));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(x + metrics.horizontalAdvance(percent) + 4, 0, emojiWidth(), height()),
                     Qt::AlignVCenter | Qt::AlignLeft, statusEmoji());
}
