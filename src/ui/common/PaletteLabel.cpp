/*
 * Keeps a label's picture in step with its palette: the draw function given at construction runs
 * once there and again at each palette change.
 */
#include "ui/common/PaletteLabel.h"

#include "ui/common/AnalyticsStyle.h"

#include <QEvent>

PaletteLabel::PaletteLabel(Draw draw, QWidget* parent) : QLabel(parent), m_draw(std::move(draw)) {
    setPixmap(m_draw(*this));
}

PaletteLabel* PaletteLabel::symbol(const QString& name, int size, QWidget* parent, Tone tone) {
    if (!tone) tone = [](const QPalette& palette) { return AnalyticsStyle::secondaryText(palette); };
    // The lambda copies its captures because it runs again long after this call has returned.
    return new PaletteLabel(
        [name, size, tone](const QWidget& label) {
            return AnalyticsStyle::symbol(name, size, tone(label.palette()), &label);
        },
        parent);
}

void PaletteLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) setPixmap(m_draw(*this));
}
