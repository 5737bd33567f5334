#pragma once

class QHBoxLayout;
class QString;
class QVBoxLayout;
class QWidget;

// The key of the age zones under the Optimize screen's charts, and the
// heading of their empty states.
namespace AgeZoneKey {

// Adds a rounded swatch in the zone's colour and the zone's name for each
// zone to `row`, each pair `spacing` apart; the swatches follow the palette.
void build(QHBoxLayout* row, QWidget* parent, int swatchSize, int spacing);

// An empty state's symbol and title, centred in `box`.
void addEmptyHeading(QVBoxLayout* box, QWidget* parent, const QString& symbol, const QString& title);

}  // namespace AgeZoneKey
