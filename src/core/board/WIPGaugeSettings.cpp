/*
 * Loads, changes and saves the gauge's four values and turns a task count into a colour, a
 * fraction or a percentage text. Loading goes through the same public setters that callers use, so
 * stored thresholds are reconciled like typed ones, while a flag holds back saving until all four
 * are in. The two threshold setters call each other to keep their order. The three count methods
 * only read the current values and check for a maximum below 1 before dividing by it.
 */
#include "core/board/WIPGaugeSettings.h"

#include "core/model/ColorHex.h"
#include "core/services/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// A missing key yields an undefined value, which isDouble() rejects like any other non-number.
// 20.0 passes as 20, while 20.5 gives nullopt.
std::optional<int> integerMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // The range is checked before the cast because converting a double outside int's range is
    // undefined behaviour.
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}
}  // namespace

WIPGaugeSettings::WIPGaugeSettings(QObject* parent) : QObject(parent) {
    loadSettings();
    debug(QStringLiteral("WIPGaugeSettings initialized: ") + valuesText());
}

QString WIPGaugeSettings::valuesText() const {
    return QStringLiteral("enabled=%1, warn=%2, max=%3, includeQueue=%4")
        .arg(logging::boolText(m_isEnabled))
        .arg(m_warnThreshold)
        .arg(m_maxThreshold)
        .arg(logging::boolText(m_includeQueueColumns));
}

void WIPGaugeSettings::loadSettings() {
    const std::optional<QByteArray> data = Preferences::wipGaugeSettings.stored();
    if (!data) return;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) return;
    const QJsonObject object = document.object();
    const QJsonValue enabled = object.value(QStringLiteral("isEnabled"));
    const QJsonValue includeQueue = object.value(QStringLiteral("includeQueueColumns"));
    const auto warn = integerMember(object, QStringLiteral("warnThreshold"));
    const auto max = integerMember(object, QStringLiteral("maxThreshold"));
    // All or nothing: one missing or mistyped member leaves all four defaults in place.
    if (!enabled.isBool() || !includeQueue.isBool() || !warn || !max) return;

    // Without the flag each setter below would write a record mixing loaded values with defaults.
    m_isLoadingSettings = true;
    setIsEnabled(enabled.toBool());
    // The maximum is set last and so wins over a contradictory record: stored 40 and 10 first
    // raise both to 40, then lower both to 10.
    setWarnThreshold(*warn);
    setMaxThreshold(*max);
    setIncludeQueueColumns(includeQueue.toBool());
    m_isLoadingSettings = false;
    debug(QStringLiteral("Loaded WIP gauge settings: ") + valuesText());
}

void WIPGaugeSettings::saveSettings() {
    if (m_isLoadingSettings) return;
    const QJsonObject record{
        {QStringLiteral("isEnabled"), m_isEnabled},
        {QStringLiteral("warnThreshold"), m_warnThreshold},
        {QStringLiteral("maxThreshold"), m_maxThreshold},
        {QStringLiteral("includeQueueColumns"), m_includeQueueColumns},
    };
    Preferences::wipGaugeSettings.set(QJsonDocument(record).toJson(QJsonDocument::Compact));
    debug(QStringLiteral("Saved WIP gauge settings: enabled=%1, warn=%2, max=%3")
              .arg(logging::argText(logging::boolText(m_isEnabled)), logging::argText(m_warnThreshold),
                   logging::argText(m_maxThreshold)));
}

void WIPGaugeSettings::setIsEnabled(bool value) {
    m_isEnabled = value;
    emit isEnabledChanged(value);
    saveSettings();
}

void WIPGaugeSettings::setWarnThreshold(int value) {
    m_warnThreshold = value;
    emit warnThresholdChanged(value);
    // From 20/30, a warning of 40 sets the maximum to 40. The nested call finds the two equal, so
    // the recursion ends there; both calls save.
    if (m_maxThreshold < m_warnThreshold) setMaxThreshold(m_warnThreshold);
    saveSettings();
}

void WIPGaugeSettings::setMaxThreshold(int value) {
    m_maxThreshold = value;
    emit maxThresholdChanged(value);
    if (m_maxThreshold < m_warnThreshold) setWarnThreshold(m_maxThreshold);
    saveSettings();
}

void WIPGaugeSettings::setIncludeQueueColumns(bool value) {
    m_includeQueueColumns = value;
    emit includeQueueColumnsChanged(value);
    saveSettings();
}

QColor WIPGaugeSettings::gaugeColor(int count) const {
    if (m_maxThreshold < 1) return standardGreen();
    const double ratio = double(count) / double(m_maxThreshold);
    if (ratio >= 1.0) return colorFromHex(QStringLiteral("ef4444"));
    // At 20/30, counts 20 to 29 are amber. With equal thresholds amber cannot occur, as the red
    // test comes first.
    if (double(m_warnThreshold) / double(m_maxThreshold) <= ratio) return colorFromHex(QStringLiteral("f59e0b"));
    return colorFromHex(QStringLiteral("22c55e"));
}

double WIPGaugeSettings::calculateProgress(int count) const {
    if (m_maxThreshold < 1) return 0.0;
    return double(count) / double(m_maxThreshold);
}

QString WIPGaugeSettings::capacityPercentage(int count) const {
    if (m_maxThreshold < 1) return QStringLiteral("0%");
    const double share = double(count) / double(m_maxThreshold) * 100.0;
    // With a maximum of 30, a count of 7 gives "23%" and 45 gives "150%".
    return QString::number(qint64(std::trunc(share))) + QLatin1Char('%');
}
