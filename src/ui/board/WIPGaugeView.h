#pragma once

#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class WIPGaugeSettings;

// The work-in-progress gauge: a 200 x 20 bar filling towards the maximum of
// the gauge settings with "n/m WIP" over it, the share of capacity and a
// status emoji beside it. Over the maximum the fill pulses between full and
// 0.6 opacity. Sizes are fixed: they follow neither zoom nor text size. The
// settings are observed, so a changed threshold redraws at once.
class WIPGaugeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int gaugeWidth = 200;
    static constexpr int gaugeHeight = 20;
    static constexpr qint64 pulseIntervalMs = 1500;
    static constexpr int pulseFadeMs = 800;

    WIPGaugeView(int wipCount, WIPGaugeSettings& settings, QWidget* parent = nullptr);
    ~WIPGaugeView() override;

    int wipCount() const { return m_count; }
    void setWipCount(int count);

    bool isOverLimit() const;
    double progress() const;
    QColor fillColor() const;
    // The bar's fill width in pixels: 200 x min(progress, 1).
    double fillWidth() const;
    QString gaugeText() const;
    QString percentageText() const;
    QColor percentageColor() const;
    QString statusEmoji() const;
    QString statusDescription() const;
    QString accessibilityValue() const;
    QString accessibilityHint() const;
    // The pulse's state: while true and over the limit the fill is at 0.6.
    bool pulseAnimation() const { return m_pulse; }
    // The fill's opacity as painted now (the fade in between).
    double fillOpacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void settingsChanged();
    void overLimitChanged(bool wasOver);
    void startPulseAnimation();
    void setPulse(bool on, bool animated);
    void scheduleTick();
    void tick();
    void syncAccessibility();
    // The room the status emoji is painted in.
    int emojiWidth() const;

    WIPGaugeSettings& m_settings;
    int m_count = 0;
    bool m_pulse = false;
    double m_opacity = 1.0;
    bool m_wasOver = false;
    Scheduler::TaskId m_tick = 0;
    QVariantAnimation* m_fade;
};
