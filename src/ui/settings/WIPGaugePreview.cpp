/*
 * Draws a small gauge for an example count against the thresholds in the settings object and says
 * in words how full it is. A new count or a changed threshold refreshes the accessible text, asks
 * for a new layout and repaints. The status and the count text are worked out from the count and
 * the current settings each time they are asked for, so the settings object must outlive the
 * widget.
 */
#include "ui/settings/WIPGaugePreview.h"

#include "core/board/WIPGaugeSettings.h"
#include "ui/settings/SettingsStyle.h"

#include <QPainter>
#include <QPainterPath>

// The maximum is tested before the warning level, so a count equal to both reads as at maximum.
// With thresholds 30 and 50, 29 is healthy, 30 to 49 approaching, 50 at maximum and 51 overloaded.
WIPGaugePreview::Status WIPGaugePreview::statusFor(qint64 count, int warnThreshold, int maxThreshold) {
    if (count > maxThreshold) return {QStringLiteral("\U0001F525"), QStringLiteral("Overloaded")};
    if (count == maxThreshold) return {QStringLiteral("\u26A0\uFE0F"), QStringLiteral("At maximum capacity")};
    if (count < warnThreshold) return {QStringLiteral("\u2705"), QStringLiteral("Healthy level")};
    return {QStringLiteral("\u26A1\uFE0F"), QStringLiteral("Approaching capacity")};
}

WIPGaugePreview::WIPGaugePreview(WIPGaugeSettings& settings, QWidget* parent) : QWidget(parent), m_settings(settings) {
    setObjectName(QStringLiteral("wipGaugePreview"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A threshold change can alter the width of the text as well as the bar. The size policy is
    // fixed, so without updateGeometry() the layout would keep the old width and could cut off the
    // description.
    auto redraw = [this] {
        refreshAccessibleText();
        updateGeometry();
        update();
    };
    connect(&settings, &WIPGaugeSettings::warnThresholdChanged, this, redraw);
    connect(&settings, &WIPGaugeSettings::maxThresholdChanged, this, redraw);
    refreshAccessibleText();
}

void WIPGaugePreview::setCount(qint64 count) {
    m_count = count;
    refreshAccessibleText();
    updateGeometry();
    update();
}

WIPGaugePreview::Status WIPGaugePreview::status() const {
    return statusFor(m_count, m_settings.warnThreshold(), m_settings.maxThreshold());
}

QString WIPGaugePreview::countText() const {
    return QStringLiteral("%1/%2 WIP").arg(QString::number(m_count), QString::number(m_settings.maxThreshold()));
}

void WIPGaugePreview::refreshAccessibleText() {
    const Status now = status();
    setAccessibleName(QStringLiteral("WIP gauge preview"));
    setAccessibleDescription(countText() + QStringLiteral(", ") + now.description);
    setToolTip(now.description);
}

// Must match the offsets in paintEvent(): an 80 bar, a gap of 8, the count text with 2 spare, 32
// for the emoji and its gaps, then the description with 4 spare.
QSize WIPGaugePreview::sizeHint() const {
    const QFontMetrics metrics(SettingsStyle::captionMediumFont());
    const QFontMetrics small(SettingsStyle::captionFont());
    return {80 + 8 + metrics.horizontalAdvance(countText()) + 2 + 32 + small.horizontalAdvance(status().description) + 4, 24};
}

void WIPGaugePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int maximum = m_settings.maxThreshold();
    // A maximum below 1 gives an empty bar instead of a division by zero. Otherwise 40 of 50 gives
    // 0.8, a fill 64 wide, and counts above the maximum stop at the full 80.
    const double ratio = maximum < 1 ? 0.0 : std::clamp(double(m_count) / maximum, 0.0, 1.0);
    // The gauge's own colours: green, amber from the warning level, red at the maximum.
    QColor fill(0x34, 0xc7, 0x59);
    if (m_count >= m_settings.warnThreshold()) fill = QColor(0xff, 0x9f, 0x0a);
    // Tested last so that red replaces the amber set just above.
    if (m_count >= maximum) fill = QColor(0xff, 0x3b, 0x30);
    const QRectF track(0, (height() - 8) / 2.0, 80, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SettingsStyle::quaternaryFill(palette()));
    painter.drawRoundedRect(track, 4, 4);
    painter.setBrush(fill);
    if (ratio > 0) painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * ratio, 8), 4, 4);
    painter.setFont(SettingsStyle::captionMediumFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(painter.font());
    const QRectF text(track.right() + 8, 0, metrics.horizontalAdvance(countText()) + 2, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, countText());
    QFont emojiFont = painter.font();
    // The emoji family comes first and the text font stays as the fallback.
    emojiFont.setFamilies({QStringLiteral("Noto Color Emoji"), emojiFont.family()});
    painter.setFont(emojiFont);
    painter.drawText(QRectF(text.right() + 6, 0, 22, height()), Qt::AlignCenter, status().emoji);
    painter.setFont(SettingsStyle::captionFont());
    painter.setPen(SettingsStyle::secondaryText(palette()));
    painter.drawText(QRectF(text.right() + 32, 0, width() - text.right() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     status().description);
}
