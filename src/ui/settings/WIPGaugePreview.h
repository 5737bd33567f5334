#pragma once

#include <QWidget>

class WIPGaugeSettings;

// The settings pane's picture of the work-in-progress gauge for an example
// count: a bar filled by count / maximum, "count/max WIP" and the status
// emoji with its description. Redraws when the count or a setting changes.
class WIPGaugePreview : public QWidget {
    Q_OBJECT
public:
    struct Status {
        QString emoji;
        QString description;
    };
    // Above the maximum: overloaded; at it: at maximum; below the warning
    // level: healthy; otherwise approaching.
    static Status statusFor(qint64 count, int warnThreshold, int maxThreshold);

    WIPGaugePreview(WIPGaugeSettings& settings, QWidget* parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    Status status() const;
    QString countText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshAccessibleText();

    WIPGaugeSettings& m_settings;
    qint64 m_count = 0;
};
