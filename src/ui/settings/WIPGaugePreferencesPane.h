#pragma once

#include "core/services/Loggable.h"

#include <QScrollArea>

class QLabel;
class QSlider;
class StepperButton;
class ToggleCard;
class WIPGaugePreview;
class WIPGaugeSettings;

// The "WIP Gauge" settings pane: switches the work-in-progress gauge on and
// off and, while it is on, edits its thresholds and the queue-column option
// with a live preview for an example count (never stored) and a legend of
// the gauge's states. Every change goes through the WIPGaugeSettings object,
// which keeps warning <= maximum and stores itself.
class WIPGaugePreferencesPane : public QScrollArea, public Loggable<WIPGaugePreferencesPane> {
    Q_OBJECT
public:
    static constexpr int warnLow = 5, warnHigh = 100, maxLow = 10, maxHigh = 120, step = 5;
    // The multiple of the step nearest to `value`.
    static constexpr int onStep(int value) { return (value + (value >= 0 ? step / 2 : -step / 2)) / step * step; }

    explicit WIPGaugePreferencesPane(WIPGaugeSettings& settings, QWidget* parent = nullptr);

    ToggleCard* enableCard() const { return m_enable; }
    ToggleCard* queueColumnsCard() const { return m_queue; }
    QWidget* detailSections() const { return m_details; }
    WIPGaugePreview* preview() const { return m_preview; }
    StepperButton* minusButton() const { return m_minus; }
    StepperButton* plusButton() const { return m_plus; }
    qint64 exampleWipCount() const { return m_example; }
    QLabel* exampleCountLabel() const { return m_exampleLabel; }
    QSlider* warnSlider() const { return m_warnSlider; }
    QSlider* maxSlider() const { return m_maxSlider; }
    QLabel* warnValueLabel() const { return m_warnValue; }
    QLabel* maxValueLabel() const { return m_maxValue; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The sections under the switch, built once by the constructor.
    QWidget* buildPreviewSection();
    QWidget* buildThresholdsSection();
    QWidget* buildOptionsSection();
    QWidget* buildLegendSection();
    QWidget* thresholdCard(const QString& title, const QString& description, int low, int high, QSlider** slider,
                           QLabel** value, QWidget* parent);
    void setExampleCount(qint64 count);
    void refreshFromSettings();

    WIPGaugeSettings& m_settings;
    qint64 m_example = 40;
    ToggleCard* m_enable;
    ToggleCard* m_queue = nullptr;
    QWidget* m_details = nullptr;
    WIPGaugePreview* m_preview = nullptr;
    StepperButton* m_minus = nullptr;
    StepperButton* m_plus = nullptr;
    QLabel* m_exampleLabel = nullptr;
    QSlider* m_warnSlider = nullptr;
    QSlider* m_maxSlider = nullptr;
    QLabel* m_warnValue = nullptr;
    QLabel* m_maxValue = nullptr;
};
