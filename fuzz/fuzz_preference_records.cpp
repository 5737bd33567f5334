// Feeds arbitrary bytes as the JSON records the preferences hold: the
// application's configuration, the WIP gauge's settings and the OmniFocus
// exclusions, each read as the application reads it. Besides crashes it
// checks that a record read is written back as the same record, that the
// gauge keeps its warning level at or under its maximum whatever the record
// says, and that a record that cannot be read leaves the defaults.
#include "FuzzQuietApplication.h"
#include "FuzzRunFolder.h"

#include "core/board/WIPGaugeSettings.h"
#include "core/omnifocus/OmniFocusConfiguration.h"
#include "core/persistence/AppConfiguration.h"
#include "core/services/Preferences.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QJsonDocument>

#include <climits>
#include <cmath>
#include <cstdint>

using fuzzsupport::check;

namespace {

bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameConfiguration(const AppConfiguration& a, const AppConfiguration& b) {
    return a.lastBoardId == b.lastBoardId && a.autoSyncEnabled == b.autoSyncEnabled &&
           sameNumber(a.zoomLevel, b.zoomLevel);
}

struct Gauge {
    bool enabled;
    int warn;
    int max;
    bool includeQueue;
    bool operator==(const Gauge&) const = default;
};

Gauge gaugeNow() {
    const WIPGaugeSettings settings;
    return {settings.isEnabled(), settings.warnThreshold(), settings.maxThreshold(), settings.includeQueueColumns()};
}

void checkAppConfiguration(const QByteArray& bytes) {
    const auto read = AppConfiguration::fromJsonBytes(bytes);
    if (!read) return;
    const auto again = AppConfiguration::fromJsonBytes(read->toJsonBytes());
    check(again.has_value());
    check(sameConfiguration(*again, *read));
}

void checkOmniFocusConfiguration(const QByteArray& bytes) {
    UserDefaults::standard().setData(Preferences::omniFocusConfiguration.name(), bytes);
    const OmniFocusConfiguration loaded = OmniFocusConfiguration::load();
    const auto read = OmniFocusConfiguration::fromJsonBytes(bytes);
    check(loaded == read.value_or(OmniFocusConfiguration{}));
    loaded.save();
    check(OmniFocusConfiguration::load() == loaded);
}

void checkGauge(const QByteArray& bytes) {
    UserDefaults::standard().removeObject(Preferences::wipGaugeSettings.name());
    const Gauge defaults = gaugeNow();
    UserDefaults::standard().setData(Preferences::wipGaugeSettings.name(), bytes);
    Gauge read;
    {
        WIPGaugeSettings settings;
        read = {settings.isEnabled(), settings.warnThreshold(), settings.maxThreshold(), settings.includeQueueColumns()};
        check(read.warn <= read.max);
        // The gauge's figures for any count, at the edges of int among them.
        for (const int count : {INT_MIN, -1, 0, 1, read.max, INT_MAX}) {
            (void)settings.gaugeColor(count);
            (void)settings.calculateProgress(count);
            (void)settings.capacityPercentage(count);
        }
        // A write of what was read stores the same settings.
        settings.setIncludeQueueColumns(read.includeQueue);
    }
    check(gaugeNow() == read);
    // What is not a JSON object leaves the defaults.
    if (!QJsonDocument::fromJson(bytes).isObject()) check(read == defaults);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::startQuietApplication(argc, argv, fuzzsupport::makeRunFolder("preference-records"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkAppConfiguration(bytes);
    checkOmniFocusConfiguration(bytes);
    checkGauge(bytes);
    return 0;
}
