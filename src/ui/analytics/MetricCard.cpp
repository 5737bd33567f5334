/*
 * Lays out a fixed-height card and keeps its texts, icon and accessible strings in step with one
 * stored content value. The constructor builds empty labels and then fills them through the same
 * setter that later updates use. Resizes refit the value and palette changes redraw the icon, both
 * from the stored content rather than from what the labels show at the time.
 */
#include "ui/analytics/MetricCard.h"

#include "ui/common/AccessibleElement.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

using AnalyticsStyle::TextStyle;

MetricCard::MetricCard(const Content& content, QWidget* parent) : CardFrame({0.1, 4, 2}, parent) {
    AccessibleElement::install(this, QAccessible::StaticText, true);
    const int padding = 12;
    setContentsMargins(contentsMargins() + QMargins(0, 0, 0, 0));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(32, 32);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_value = AnalyticsStyle::label(QString(), TextStyle::title2, this);
    m_value->setFont(AnalyticsStyle::font(TextStyle::title2, font(), QFont::DemiBold));
    m_value->setAlignment(Qt::AlignCenter);
    m_title = AnalyticsStyle::label(QString(), TextStyle::subheadline, this, true);
    m_title->setFont(AnalyticsStyle::font(TextStyle::subheadline, font(), QFont::Medium));
    m_title->setAlignment(Qt::AlignCenter);
    texts->addWidget(m_value);
    texts->addWidget(m_title);
    column->addLayout(texts);
    m_subtitle = AnalyticsStyle::label(QString(), TextStyle::caption, this, true);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    // At most two lines.
    m_subtitle->setMaximumHeight(QFontMetrics(m_subtitle->font()).lineSpacing() * 2);
    column->addWidget(m_subtitle);
    const QMargins shadow = contentsMargins();
    // The content height excludes the frame's margins, so they are added here: with margins of 6
    // above and 6 below, the widget would be 120 + 12 = 132 high.
    setFixedHeight(contentHeight + shadow.top() + shadow.bottom());
    // An explicit minimum overrides the one the layout derives from the labels, so the card can
    // get narrower than its value and fitValue() has something to shrink.
    setMinimumWidth(10);
    // Must come last, as it writes to all four labels.
    setContent(content);
}

void MetricCard::setContent(const Content& content) {
    m_content = content;
    m_value->setText(content.value);
    m_title->setText(content.title);
    m_subtitle->setText(content.subtitle);
    setAccessibleName(content.accessibilityLabel);
    setAccessibleDescription(content.accessibilityHint);
    AccessibleElement::setValue(this, content.accessibilityValue);
    refreshIcon();
    // Replaces the text set above with one that fits, so it has to follow both the new content and
    // the setText() call.
    fitValue();
}

void MetricCard::setHovered(bool hovered) {
    if (m_hovered == hovered) return;
    m_hovered = hovered;
    setRaised(hovered);
    setShadow(hovered ? Shadow{0.1, 6, 3} : Shadow{0.1, 4, 2});
}

void MetricCard::enterEvent(QEnterEvent* event) {
    CardFrame::enterEvent(event);
    setHovered(true);
}

void MetricCard::leaveEvent(QEvent* event) {
    CardFrame::leaveEvent(event);
    setHovered(false);
}

void MetricCard::changeEvent(QEvent* event) {
    CardFrame::changeEvent(event);
    // The pixmap has its colour baked in and does not follow the palette by itself.
    if (event->type() == QEvent::PaletteChange) refreshIcon();
}

void MetricCard::resizeEvent(QResizeEvent* event) {
    CardFrame::resizeEvent(event);
    fitValue();
}

void MetricCard::refreshIcon() {
    m_icon->setPixmap(
        AnalyticsStyle::symbol(m_content.icon, 26, AnalyticsStyle::color(m_content.color, palette()), this));
}

void MetricCard::fitValue() {
    // A value too wide shrinks down to 0.8 of its size, then is cut.
    const QFont full = AnalyticsStyle::font(TextStyle::title2, font(), QFont::DemiBold);
    QFont f = full;
    // The 24 is the column's padding of 12 on either side. At least 1 keeps the width positive
    // while the card is not laid out yet.
    const int room = qMax(1, contentsRect().width() - 24);
    // Tries 1.0, 0.95, 0.9, 0.85 and 0.8; the small tolerance keeps rounding errors in the
    // repeated subtraction from dropping the last step. If nothing fits, the font stays at 0.8.
    for (double scale = 1.0; scale >= 0.8 - 1e-9; scale -= 0.05) {
        f.setPointSizeF(full.pointSizeF() * scale);
        if (QFontMetrics(f).horizontalAdvance(m_content.value) <= room) break;
    }
    m_value->setFont(f);
    // Elides the stored value, not the label's text, so a card that widens again gets back what
    // was cut.
    m_value->setText(QFontMetrics(f).elidedText(m_content.value, Qt::ElideRight, room));
}
