#pragma once

#include "core/analytics/AgeZone.h"

#include <QList>
#include <QString>

#include <utility>

class QHBoxLayout;
class QLabel;
class QPalette;
class QVBoxLayout;
class QWidget;

// The key of the age zones under the Optimize screen's charts: a rounded
// swatch and the zone's name for each zone, drawn in the palette's colours.
class AgeZoneKey {
public:
    // Adds a swatch and a name per zone to `row`, each pair `spacing` apart.
    void build(QHBoxLayout* row, QWidget* parent, int swatchSize, int spacing);
    void applyPalette(const QPalette& palette, qreal ratio) const;

    // An empty state's symbol and title, centred in `box`; answers the symbol's label.
    static QLabel* addEmptyHeading(QVBoxLayout* box, QWidget* parent, const QString& title);

private:
    QList<std::pair<QLabel*, AgeZone>> m_swatches;
    int m_size = 12;
};
