#pragma once

class QHBoxLayout;
class QString;
class QWidget;

// The key of the age zones under the Optimize screen's charts.
namespace AgeZoneKey {

// Adds a rounded swatch in the zone's colour and the zone's name for each
// zone to `row`, each pair `spacing` apart; the swatches follow the palette.
void build(QHBoxLayout* row, QWidget* parent, int swatchSize, int spacing);

}  // namespace AgeZoneKey
