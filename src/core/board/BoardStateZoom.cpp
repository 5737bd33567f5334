// The board's zoom level: steps in and out, reset, a given level; each change
// is stored at once in the application configuration, whose other fields are
// written back as they were read.
//
// Steps are not snapped to tenths: ten steps in from 1.0 pass
// 1.2000000000000002, as the stored levels of earlier runs did.

#include "core/board/BoardState.h"
#include "core/persistence/AppConfiguration.h"
#include "core/persistence/PersistenceManager.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {
// Shortest exact form with at least one digit after the point ("2.0").
QString levelText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}
}  // namespace

void BoardState::storeZoomLevel() {
    PersistenceManager& persistence = PersistenceManager::shared();
    AppConfiguration configuration = persistence.loadAppConfiguration();
    configuration.zoomLevel = m_zoomLevel;
    persistence.saveAppConfiguration(configuration);
}

void BoardState::zoomIn() {
    if (m_zoomLevel >= maximumZoom) return;
    setZoomLevel(std::min(m_zoomLevel + zoomStep, maximumZoom));
    info(QStringLiteral("Zoomed in to level: ") + levelText(m_zoomLevel));
    storeZoomLevel();
}

void BoardState::zoomOut() {
    if (m_zoomLevel <= minimumZoom) return;
    setZoomLevel(std::max(m_zoomLevel - zoomStep, minimumZoom));
    info(QStringLiteral("Zoomed out to level: ") + levelText(m_zoomLevel));
    storeZoomLevel();
}

void BoardState::resetZoom() {
    setZoomLevel(1.0);
    info(QStringLiteral("Reset zoom to default level"));
    storeZoomLevel();
}

void BoardState::setZoom(double level) {
    const double clamped = std::isnan(level) ? minimumZoom : std::max(std::min(level, maximumZoom), minimumZoom);
    setZoomLevel(clamped);
    info(QStringLiteral("Set zoom level to: ") + levelText(clamped));
    storeZoomLevel();
}
