#pragma once

#include "core/services/Loggable.h"

#include <QColor>
#include <QObject>
#include <QString>

// The user's settings of the work-in-progress gauge, kept as one JSON record
// (bytes) under "brevant.wipGaugeSettings" in the standard user defaults. Read
// once when made; written after every change. Keeps warnThreshold <= maxThreshold:
// raising the warning above the maximum pulls the maximum up, lowering the
// maximum below the warning pulls the warning down.
class WIPGaugeSettings : public QObject, public Loggable<WIPGaugeSettings> {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(int warnThreshold READ warnThreshold WRITE setWarnThreshold NOTIFY warnThresholdChanged)
    Q_PROPERTY(int maxThreshold READ maxThreshold WRITE setMaxThreshold NOTIFY maxThresholdChanged)
    Q_PROPERTY(bool includeQueueColumns READ includeQueueColumns WRITE setIncludeQueueColumns NOTIFY
                   includeQueueColumnsChanged)
public:
    explicit WIPGaugeSettings(QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    int warnThreshold() const { return m_warnThreshold; }
    int maxThreshold() const { return m_maxThreshold; }
    bool includeQueueColumns() const { return m_includeQueueColumns; }

    // Every write runs the change rules and saves, even when the value is unchanged.
    void setIsEnabled(bool value);
    void setWarnThreshold(int value);
    void setMaxThreshold(int value);
    void setIncludeQueueColumns(bool value);

    // Red at or over the maximum, amber from the warning level, green below;
    // the standard green when the maximum is below 1.
    QColor gaugeColor(int count) const;
    // count / maxThreshold, uncapped; 0 when the maximum is below 1.
    double calculateProgress(int count) const;
    bool isWarning(int wipCount) const { return wipCount >= m_warnThreshold; }
    bool isOverLimit(int wipCount) const { return wipCount > m_maxThreshold; }
    // "23%" (truncated, uncapped); "0%" when the maximum is below 1.
    QString capacityPercentage(int count) const;

    static QColor standardGreen() { return QColor(Qt::green); }

signals:
    void isEnabledChanged(bool value);
    void warnThresholdChanged(int value);
    void maxThresholdChanged(int value);
    void includeQueueColumnsChanged(bool value);

private:
    void loadSettings();
    void saveSettings();
    QString valuesText() const;

    bool m_isEnabled = false;
    int m_warnThreshold = 20;
    int m_maxThreshold = 30;
    bool m_includeQueueColumns = true;
    bool m_isLoadingSettings = false;
};
